// Packages made by the zip writer: entry names and times as zip tools read them, deflated
// entries that inflate back, and a layout whose pieces make the same file as its joined form.

#include "office/zip_reader.h"
#include "office/zip_writer.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

namespace vandrel::test {
namespace {

using office::ZipEntry;

// The UTF-8 flag only for names beyond ASCII that are really UTF-8.
TEST(ZipWriter, NameFlag)
{
    const struct {
        std::string name;
        std::uint16_t flags;
    } cases[] = {
        {"word/document.xml", 0},
        {"word/media/图片.png", 0x0800},
        {"word/media/\xCD\xBC.png", 0x0800},
        {"word/media/\xCD.png", 0},
        {"word/media/\xED\xA0\x80.png", 0},
    };
    for (const auto& c : cases) {
        ZipEntry e;
        e.set_name(c.name);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.flags, c.flags) << c.name;
    }
}

TEST(ZipWriter, DosTimeAndItsFloor)
{
    ZipEntry e;
    e.set_modified(0);
    EXPECT_EQ(e.dos_date, (1 << 5) | 1);
    EXPECT_EQ(e.dos_time, 0);
    std::tm t{};
    t.tm_year = 2021 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 1;
    t.tm_hour = 8;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    e.set_modified(std::mktime(&t));
    EXPECT_EQ(e.dos_date, ((2021 - 1980) << 9) | (5 << 5) | 1);
    EXPECT_EQ(e.dos_time, (8 << 11) | (5 << 5) | 4);
}

// Every level, an empty entry and one deflate cannot shrink read back through the zip library,
// and the layout's pieces are the bytes of its joined form.
TEST(ZipWriter, DeflatedEntriesReadBackAndLayoutPiecesMakeTheSameFile)
{
    TempDir dir;
    std::string noise;
    for (unsigned x = 1; noise.size() < 50000; x = x * 1103515245 + 12345)
        noise.push_back(static_cast<char>(x >> 16));
    const ZipEntry shared = office::deflated_entry("word/styles.xml", std::string(20000, 's'), 6, 0);
    for (int level = 1; level <= 12; ++level) {
        const ZipEntry main = office::deflated_entry("word/document.xml", "<w:document>正文</w:document>", level, 0);
        const ZipEntry empty = office::deflated_entry("empty.xml", "", level, 0);
        const ZipEntry random = office::deflated_entry("word/media/噪声.bin", noise, level, 0);
        office::ZipWriter writer;
        writer.add(main);
        writer.add_shared(shared);
        writer.add(empty);
        writer.add_shared(random);
        const office::ZipLayout layout = writer.finish_layout();
        std::vector<std::string_view> pieces;
        layout.pieces(pieces);
        std::string from_pieces;
        for (const std::string_view piece : pieces)
            from_pieces += piece;
        const std::string joined = layout.joined();
        EXPECT_TRUE(from_pieces == joined) << level;

        const std::string path = dir.file("包.zip");
        write_file(path, joined);
        const office::ZipReader zip(path);
        EXPECT_EQ(zip.read("word/document.xml"), "<w:document>正文</w:document>") << level;
        EXPECT_EQ(zip.read("word/styles.xml"), std::string(20000, 's'));
        EXPECT_EQ(zip.read("empty.xml"), "");
        EXPECT_TRUE(zip.read("word/media/噪声.bin") == noise) << level;
    }
}

} // namespace
} // namespace vandrel::test
