// Large parts cut into pieces of whole child elements, and the parts that cannot be cut.

#include "office/xlsx_pieces.h"
#include "office/zip_reader.h"
#include "test_xlsx_support.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace vandrel::test;

// The pieces and the outline together are the part, byte for byte; false when it was refused.
bool cut_and_rejoin(const std::string& path, const std::string& part, std::string_view container,
                    std::string_view child, int depth, std::string& joined, std::size_t& pieces)
{
    vandrel::office::ZipReader package(path);
    // The part is read whole up front so the rejoined text can be compared with it byte for byte.
    const std::string original = package.read(part);
    std::string content;
    // expected_offset is where the next piece must begin; offsets_follow stays true only while
    // each piece starts exactly where the previous one ended, so together the pieces cover one
    // unbroken span.
    std::size_t expected_offset = 0;
    bool offsets_follow = true;
    vandrel::office::PartOutline outline;
    pieces = 0;
    const bool cut = vandrel::office::stream_children(
        package, part, container, child, depth,
        [&](char* data, std::size_t size, std::size_t offset) {
            // The post-increment makes this true for the first piece alone, whose own offset seeds
            // the chain: a first piece at offset 500 of size 100 makes the next one expected at
            // 600.
            if (pieces++ == 0)
                expected_offset = offset;
            offsets_follow = offsets_follow && offset == expected_offset;
            expected_offset = offset + size;
            content.append(data, size);
            return true;
        },
        outline);
    // On refusal joined is left as it was, so callers read it only after a true result.
    if (!cut)
        return false;
    EXPECT_TRUE(offsets_follow);
    // outline.text is the part with the cut span taken out and cut_at is where that span stood, so
    // splicing the pieces back in at cut_at must give back the original.
    joined = outline.text.substr(0, outline.cut_at) + content + outline.text.substr(outline.cut_at);
    EXPECT_EQ(outline.cut_size, content.size());
    EXPECT_EQ(joined, original);
    return true;
}

TEST(XlsxPieces, OrdinaryPartsAreCutAndOddOnesRefused)
{
    TempDir dir;
    std::string joined;
    std::size_t pieces = 0;
    const std::string calc = dir.fixture("calc-types.xlsx");
    // Depth is the container's level under the root: sheetData sits one below worksheet, while sst
    // is the root itself.
    EXPECT_TRUE(cut_and_rejoin(calc, "xl/worksheets/sheet2.xml", "sheetData", "row", 1, joined, pieces));
    EXPECT_EQ(pieces, 1u);
    EXPECT_TRUE(cut_and_rejoin(calc, "xl/sharedStrings.xml", "sst", "si", 0, joined, pieces));
    EXPECT_TRUE(cut_and_rejoin(dir.fixture("openpyxl-custom-formats.xlsx"), "xl/worksheets/sheet1.xml", "sheetData",
                               "row", 1, joined, pieces));

    // 40000 rows with every element prefixed make a part too big for one piece, and the container
    // and child must still be found under the x: prefix.
    std::string rows;
    for (int r = 1; r <= 40000; ++r)
        rows += "<x:row r=\"" + std::to_string(r) + "\"><x:c r=\"A" + std::to_string(r) + "\"><x:v>" +
                std::to_string(r) + "</x:v></x:c></x:row>";
    Package large = single_sheet("");
    large["xl/worksheets/sheet1.xml"] =
        std::string("<x:worksheet xmlns:x=\"") + std::string(main_ns) + "\"><x:sheetData>" + rows +
        "</x:sheetData></x:worksheet>";
    // A document type declaration and a declared non-UTF-8 encoding are the odd parts here; both
    // are expected to be refused below.
    large["xl/worksheets/sheet2.xml"] = "<!DOCTYPE worksheet>" + worksheet("");
    large["xl/worksheets/sheet3.xml"] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + worksheet("");
    const std::string path = dir.file("large.xlsx");
    write_package(path, large);
    EXPECT_TRUE(cut_and_rejoin(path, "xl/worksheets/sheet1.xml", "sheetData", "row", 1, joined, pieces));
    EXPECT_GT(pieces, 1u);
    EXPECT_FALSE(cut_and_rejoin(path, "xl/worksheets/sheet2.xml", "sheetData", "row", 1, joined, pieces));
    EXPECT_FALSE(cut_and_rejoin(path, "xl/worksheets/sheet3.xml", "sheetData", "row", 1, joined, pieces));
}

} // namespace
