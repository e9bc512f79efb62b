// The package written as it is made: what it writes reads back through the zip library, entries
// copied as stored stay byte for byte, and a failed write says why.

#include "office/failure.h"
#include "office/zip_reader.h"
#include "office/zip_stream.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace vandrel::test;
using vandrel::office::ZipEntry;
using vandrel::office::ZipReader;
using vandrel::office::ZipStream;

// Text that deflate cannot shrink much, so that its output spans many writes to the file.
std::string noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out(size, ' ');
    for (char& c : out)
        c = static_cast<char>('a' + random() % 26);
    return out;
}

TEST(ZipStream, StreamedEntriesReadBackBesideStoredOnes)
{
    TempDir dir;
    const ZipEntry before = package_entry("[Content_Types].xml", "<Types/>");
    const ZipEntry stored = package_entry("word/media/image1.png", noise(1000, 1), 0);
    const struct {
        const char* name;
        std::vector<std::string> pieces;
    } cases[] = {
        {"empty.xml", {}},
        {"one.xml", {"<w:document/>"}},
        {"文档.xml", {"<a>", "", "中文", noise(70000, 2), "</a>"}},
        // Several megabytes of output, far beyond one write's buffer.
        {"large.xml", {noise(3'000'000, 3), std::string(2'000'000, 'x'), noise(1'000'000, 4)}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("包.zip");
        ZipStream stream(vandrel::office::u8path(path));
        stream.add(before);
        stream.begin(c.name, 6, 0);
        std::string whole;
        for (const std::string& piece : c.pieces) {
            stream.write(piece);
            whole += piece;
        }
        stream.end();
        stream.add(stored);
        stream.finish();

        const ZipReader zip(path);
        EXPECT_EQ(zip.names(), (std::vector<std::string>{"[Content_Types].xml", c.name, "word/media/image1.png"}));
        EXPECT_EQ(zip.read(c.name), whole) << c.name;
        EXPECT_EQ(zip.read("[Content_Types].xml"), "<Types/>");
        const ZipEntry copied = zip.stored(2);
        EXPECT_EQ(copied.data, stored.data);
        EXPECT_EQ(copied.method, ZipEntry::stored_method);
        EXPECT_EQ(copied.crc, stored.crc);
    }
}

TEST(ZipStream, AFailedWriteSaysWhy)
{
    TempDir dir;
    try {
        ZipStream stream(vandrel::office::u8path(dir.file("没有/包.zip")));
        FAIL() << "a missing folder was written to";
    } catch (const vandrel::Failure& e) {
        EXPECT_STREQ(e.what(), "文件夹不存在");
    }

    const std::string path = dir.file("包.zip");
    const FileSizeLimit limit(100000);
    try {
        ZipStream stream(vandrel::office::u8path(path));
        stream.begin("word/document.xml", 6, 0);
        stream.write(noise(1'000'000, 5));
        stream.end();
        stream.finish();
        FAIL() << "a write beyond the file-size limit went through";
    } catch (const vandrel::Failure& e) {
        EXPECT_STREQ(e.what(), "文件超过了系统允许的大小");
    }
}

} // namespace
