// Packages made by the zip writer: deflated entries that inflate back, and a layout whose pieces
// make the same file as its joined form.

#include "office/zip_reader.h"
#include "office/zip_writer.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

namespace vandrel::test {
namespace {

using office::ZipEntry;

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
