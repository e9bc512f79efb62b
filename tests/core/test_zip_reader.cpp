// Packages read through the zip reader: whole, a block at a time, as they are stored, and what
// their entries declare of themselves.

#include "office/failure.h"
#include "office/zip_reader.h"
#include "office/zip_writer.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

namespace vandrel::test {
namespace {

using office::ZipEntry;
using office::ZipReader;
using office::ZipWriter;

// Builds runs numbered i * 7919 % 10007, so the numbers jump around (1 gives 7919, 2 gives 5831)
// and the text does not repeat one pattern. It is then cut to exactly bytes, which may split a run
// or a multi-byte character.
std::string text_of(std::size_t bytes)
{
    std::string out;
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out += "<w:r><w:t>第" + std::to_string(i * 7919 % 10007) + "行</w:t></w:r>";
    out.resize(bytes);
    return out;
}

TEST(ZipReader, StreamGivesWhatReadGivesInAnyBlockSize)
{
    TempDir dir;
    const std::string path = dir.file("包.docx");
    const std::string big = text_of(300000);
    write_zip(path, {{"word/document.xml", big}, {"empty.xml", ""}});
    const ZipReader zip(path);
    // One byte, 4093 bytes, which does not divide 300000 evenly, and 1 MiB, which is larger than
    // the whole part, cover reads that are tiny, ragged at the end and all at once.
    for (const std::size_t block : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 20}) {
        ZipReader::Stream in(zip, "word/document.xml");
        EXPECT_EQ(in.declared_size(), big.size());
        std::string got;
        std::string buffer(block, '\0');
        // read returns 0 only at the end of the entry, which ends the loop.
        while (const std::size_t n = in.read(buffer.data(), buffer.size()))
            got.append(buffer, 0, n);
        // Compared with ==, so a failure prints only the block size, not both 300000-byte texts.
        EXPECT_TRUE(got == big) << block;
    }
    EXPECT_EQ(zip.read("word/document.xml"), big);
    EXPECT_EQ(zip.read("empty.xml"), "");
    try {
        // The Stream constructor itself must throw for a part the package lacks, naming the part
        // and the path.
        ZipReader::Stream missing(zip, "word/styles.xml");
        ADD_FAILURE() << "a missing part was opened";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), "文件缺少部件 word/styles.xml：" + path);
    }
}

// Entries read as they are stored go into a new package unchanged, stored and deflated alike,
// and read back as the source gave them.
TEST(ZipReader, StoredEntriesCopyIntoAnotherPackageByteForByte)
{
    TempDir dir;
    const Parts parts = {{"[Content_Types].xml", "<Types/>"}, {"word/media/图片.png", text_of(5000)}, {"word/document.xml", text_of(20000)}};
    // Level 0 stores entries uncompressed; levels 1 and 9 deflate them, so both methods go through
    // the copy.
    for (const int level : {0, 1, 9}) {
        const std::string source = dir.file("源.docx");
        write_zip(source, parts, level);
        const ZipReader from(source);
        ASSERT_EQ(from.count(), parts.size());
        std::vector<ZipEntry> entries;
        for (std::size_t i = 0; i < from.count(); ++i)
            entries.push_back(from.stored(i));
        EXPECT_EQ(entries[1].name, "word/media/图片.png");
        EXPECT_EQ(entries[1].method, level == 0 ? ZipEntry::stored_method : ZipEntry::deflated_method);

        ZipWriter writer;
        for (const ZipEntry& e : entries)
            writer.add_shared(e);
        const std::string copy = dir.file("副本.docx");
        write_file(copy, writer.finish());

        const ZipReader to(copy);
        // The copy must list the same names in the same order, so index i refers to the same part
        // in both packages.
        ASSERT_EQ(to.names(), from.names());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const ZipEntry again = to.stored(i);
            // The compressed bytes themselves must match, not only the text they unpack to.
            EXPECT_TRUE(again.data == entries[i].data) << level << " " << again.name;
            EXPECT_EQ(again.crc, entries[i].crc);
            EXPECT_EQ(again.flags, entries[i].flags);
            EXPECT_EQ(to.read(parts[i].first), parts[i].second);
        }
    }
}

// What an entry declares: its time (to the two seconds a zip keeps) and a size that is believed
// only as far as its compressed bytes can reach.
TEST(ZipReader, DeclaredTimeAndBelievableSize)
{
    TempDir dir;
    const std::time_t when = 1'620'000'000;
    ZipEntry honest = office::deflated_entry("honest.xml", text_of(100000), 6, when);
    ZipEntry lying = office::deflated_entry("lying.xml", std::string(10, 'a'), 6, when);
    // The declared size is raised to 3 GiB (3 << 30 bytes) while only the deflated bytes of ten
    // 'a's are present.
    lying.size = std::uint64_t{3} << 30;
    ZipWriter writer;
    writer.add(honest);
    writer.add(lying);
    const std::string path = dir.file("声明.zip");
    write_file(path, writer.finish());

    const ZipReader zip(path);
    // Zip times keep two-second steps, so the time read may be up to 2 seconds off.
    EXPECT_LE(std::abs(zip.modified(0) - when), 2);
    EXPECT_EQ(zip.believable_size("honest.xml"), 100000u);
    // The lie is capped at the compressed bytes times max_ratio plus ratio_allowance, rather than
    // the 3 GiB declared.
    EXPECT_EQ(zip.believable_size("lying.xml"), lying.data.size() * ZipReader::max_ratio + ZipReader::ratio_allowance);
    // A name the package lacks gives 0 instead of a failure.
    EXPECT_EQ(zip.believable_size("absent.xml"), 0u);
}

TEST(ZipReader, CompoundFilesAreRecognisedByTheirSignature)
{
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        bool compound;
    } cases[] = {
        {"旧版.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'), true},
        {"短.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), false},
        {"zip.docx", "PK\x03\x04 and more", false},
        {"空.docx", "", false},
    };
    // The first case is 512 bytes: the eight-byte head plus 504 zeros; seven bytes of the head,
    // bytes that begin a zip, and an empty file must all give false.
    for (const auto& c : cases) {
        write_file(dir.file(c.name), c.bytes);
        EXPECT_EQ(office::is_compound_file(dir.file(c.name)), c.compound) << c.name;
    }
    // A path that does not exist gives false rather than throwing.
    EXPECT_FALSE(office::is_compound_file(dir.file("不存在.doc")));
}

} // namespace
} // namespace vandrel::test
