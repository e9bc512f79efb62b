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

// Entries cut into pieces far smaller than the 32 KiB each looks back, written in parts that
// fall across the cuts: whether the caller's thread deflates them alone or others do, every
// entry reads back whole, an entry of exactly one piece or none among them, and the file is the
// same byte for byte.
TEST(ZipStream, PiecesOnSeveralThreadsMakeTheBytesOfOneThread)
{
    TempDir dir;
    constexpr std::size_t piece = 1000;
    std::string rows;
    for (int k = 0; rows.size() < 200'000; ++k)
        rows += "<w:p>" + noise(300, 10) + std::to_string(k) + noise(50, static_cast<unsigned>(k)) + "</w:p>";
    const struct {
        const char* name;
        std::string text;
    } entries[] = {
        {"empty.xml", ""},
        {"one.xml", noise(piece, 11)},
        {"one-and-a-byte.xml", noise(piece + 1, 12)},
        {"word/document.xml", rows},
    };
    const ZipEntry stored = package_entry("word/media/image1.png", noise(5000, 13), 0);
    const std::size_t parts[] = {1, 7, 999, 1001, 3000};
    std::string one_thread;
    for (const unsigned threads : {0u, 1u, 4u}) {
        const std::string path = dir.file("包" + std::to_string(threads) + ".zip");
        ZipStream stream(vandrel::office::u8path(path), threads, piece);
        for (const auto& e : entries) {
            stream.begin(e.name, 3, 0);
            std::string_view rest = e.text;
            for (std::size_t i = 0; !rest.empty(); ++i) {
                const std::string_view part = rest.substr(0, parts[i % std::size(parts)]);
                stream.write(part);
                rest.remove_prefix(part.size());
            }
            stream.end();
            stream.add(stored);
        }
        stream.finish();

        const ZipReader zip(path);
        for (const auto& e : entries)
            EXPECT_EQ(zip.read(e.name), e.text) << e.name << " with " << threads << " threads";
        const std::string bytes = read_file(path);
        if (threads == 0)
            one_thread = bytes;
        else
            EXPECT_EQ(bytes, one_thread) << threads << " threads besides the caller's";
    }
}

// A piece looks back into the text before it, so that what repeats from piece to piece (one row
// of a combined document after another) stays compressed.
TEST(ZipStream, WhatRepeatsAcrossPiecesStaysCompressed)
{
    TempDir dir;
    const std::string row = noise(3000, 14);
    std::string text;
    for (int k = 0; k < 200; ++k)
        text += row;
    const std::string path = dir.file("包.zip");
    ZipStream stream(vandrel::office::u8path(path), 3, 4096);
    stream.begin("word/document.xml", 3, 0);
    stream.write(text);
    stream.end();
    stream.finish();

    const ZipReader zip(path);
    EXPECT_EQ(zip.read("word/document.xml"), text);
    // Pieces deflated each alone would hold most of a row each: some 50 times this.
    EXPECT_LT(zip.stored(0).data.size(), text.size() / 50);
}

// A write that fails while other threads deflate pieces says why as on one thread; the stream
// going stops its threads.
TEST(ZipStream, AFailedWriteOnSeveralThreadsSaysWhy)
{
    TempDir dir;
    const FileSizeLimit limit(100000);
    try {
        ZipStream stream(vandrel::office::u8path(dir.file("包.zip")), 4, 4096);
        stream.begin("word/document.xml", 3, 0);
        stream.write(noise(1'000'000, 15));
        stream.end();
        stream.finish();
        FAIL() << "a write beyond the file-size limit went through";
    } catch (const vandrel::Failure& e) {
        EXPECT_STREQ(e.what(), "文件超过了系统允许的大小");
    }
}

} // namespace
