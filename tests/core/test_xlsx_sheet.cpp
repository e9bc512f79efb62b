// One worksheet: cell types and values, the grid, cell references, and parts read in pieces.

#include "office/xlsx_sheet.h"
#include "office/xlsx_workbook.h"
#include "test_xlsx_support.h"

#include <gtest/gtest.h>

namespace {

using namespace vandrel::test;
using vandrel::office::Sheet;
using vandrel::office::Workbook;

TEST(XlsxSheet, StringsRichTextPhoneticAndEscapes)
{
    TempDir dir;
    const std::string path = dir.file("strings.xlsx");
    write_package(path, single_sheet(
                            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                            "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"str\"><f>A1</f><v>x_x000D_y</v></c>"
                            "<c r=\"E1\" t=\"inlineStr\"><is><t>in_x005F_x000A_line</t></is></c>"
                            "<c r=\"F1\" t=\"s\"><v>3</v></c><c r=\"G1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">  </t></is></c>"
                            "<c r=\"H1\" t=\"s\"><v> 4 </v></c></row>",
                            "<si><t>plain</t></si>"
                            "<si><r><rPr><b/></rPr><t>哦名</t></r><r><t xml:space=\"preserve\">称哦 </t></r></si>"
                            "<si><r><t>東京</t></r><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh><phoneticPr fontId=\"1\"/></si>"
                            "<si><t><![CDATA[<cdata & text>]]></t></si>"
                            "<si><t>a&amp;b&#10;c</t></si>"));
    const Sheet sheet = Workbook(path).sheet("替换信息");
    // Rich-text runs are joined and the phonetic rPh reading is dropped; D1 takes its cached
    // formula value; E1 keeps _x000A_ as text because its underscore is escaped; xml:space keeps
    // G1's two spaces; F1's CDATA comes back as plain text; and H1's index with spaces around it
    // still selects the fifth si, whose &amp; and &#10; decode to & and a newline.
    EXPECT_EQ(row_of(sheet, 0), (Row{"t:plain", "t:哦名称哦 ", "t:東京", "t:x\ry", "t:in_x000A_line",
                                     "t:<cdata & text>", "t:  ", "t:a&b\nc"}));
}

TEST(XlsxSheet, TypesBooleansErrorsAndIsoDates)
{
    TempDir dir;
    const std::string path = dir.file("types.xlsx");
    // ISO values become serials in the 1900 system: 2024-03-15 is day 45366 and 14:30 is 52200 of
    // 86400 seconds, so A3 is 45366 + 52200/86400; a time alone keeps day 0, D3's 08:05:09 adds
    // 29109 seconds to 44317, and 1899-12-31 is serial 1. Row 1 reaches G, so row 3 ends in two
    // empty cells.
    write_package(path, single_sheet(
                            "<row r=\"1\">"
                            "<c r=\"A1\" t=\"e\"><v>#NULL!</v></c><c r=\"B1\" t=\"e\"><v>#DIV/0!</v></c>"
                            "<c r=\"C1\" t=\"e\"><v>#VALUE!</v></c><c r=\"D1\" t=\"e\"><v>#REF!</v></c>"
                            "<c r=\"E1\" t=\"e\"><v>#NAME?</v></c><c r=\"F1\" t=\"e\"><v>#NUM!</v></c>"
                            "<c r=\"G1\" t=\"e\"><f>NA()</f><v>#N/A</v></c></row>"
                            "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"b\"><v>false</v></c>"
                            "<c r=\"C2\" t=\"n\" s=\"1\"><v>45366</v></c><c r=\"D2\" s=\"2\"><v>0.5</v></c>"
                            "<c r=\"E2\" s=\"4\"><v>12.5</v></c><c r=\"F2\" s=\"5\"><v>1E-5</v></c>"
                            "<c r=\"G2\" s=\"0\"><v>7</v></c></row>"
                            "<row r=\"3\"><c r=\"A3\" t=\"d\"><v>2024-03-15T14:30:00.000Z</v></c>"
                            "<c r=\"B3\" t=\"d\"><v>2021-05-01</v></c><c r=\"C3\" t=\"d\"><v>14:30:00</v></c>"
                            "<c r=\"D3\" t=\"d\"><v>2021-05-01T08:05:09+08:00</v></c>"
                            "<c r=\"E3\" t=\"d\"><v>1899-12-31</v></c></row>"));
    // Booleans accept both 1 and false; C2 and D2 count as dates by their styles (built-in 14 and
    // a time code), while E2's quoted d and F2's built-in 2 leave them numbers.
    const Sheet sheet = Workbook(path).sheet("替换信息");
    // Errors are kept as numbers: #NULL! 0, #DIV/0! 7, #VALUE! 15, #REF! 23, #NAME? 29, #NUM! 36
    // and #N/A 42; G1's formula does not change its type.
    EXPECT_EQ(row_of(sheet, 0), (Row{"e:0", "e:7", "e:15", "e:23", "e:29", "e:36", "e:42"}));
    // Style 0 is General.
    EXPECT_EQ(row_of(sheet, 1), (Row{"b:1", "b:0", "d:45366", "d:0.5", "n:12.5", "n:1e-05", "n:7"}));
    // The zone of D3 is ignored: the text is the time the sheet shows.
    EXPECT_EQ(row_of(sheet, 2), (Row{"d:" + shortest(45366 + 52200 / 86400.0), "d:44317",
                                     "d:" + shortest(52200 / 86400.0), "d:" + shortest(44317 + 29109 / 86400.0), "d:1",
                                     "-", "-"}));
}

TEST(XlsxSheet, IsoDatesFollowTheWorkbookSystem)
{
    TempDir dir;
    const std::string path = dir.file("iso1904.xlsx");
    // The last argument sets date1904, where day 0 is 1904-01-01, so 1904-01-02 comes out as
    // serial 1.
    write_package(path, single_sheet("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>1904-01-02</v></c></row>", "", true));
    EXPECT_EQ(show(Workbook(path).sheet("替换信息").cell(0, 0)), "d:1");
}

TEST(XlsxSheet, GridFromValuesOnly)
{
    TempDir dir;
    const std::string path = dir.file("grid.xlsx");
    // Rows and cells without r follow the previous one; the dimension is wrong on purpose; row
    // 3 is missing; C4 and the whole of row 6 have formatting only; E5 is an empty formula
    // result of a number, D2 an empty text result of a formula.
    write_package(path, workbook_package(
                            {{"替换信息",
                              worksheet("<row><c t=\"inlineStr\"><is><t>a</t></is></c><c t=\"inlineStr\"><is><t>b</t></is></c></row>"
                                        "<row><c><v>1</v></c><c r=\"D2\" t=\"str\"><f>\"\"</f><v></v></c></row>"
                                        "<row r=\"4\"><c r=\"A4\"><v>4</v></c><c r=\"C4\" s=\"1\"/></row>"
                                        "<row><c r=\"B5\"><v>5</v></c><c r=\"E5\"><f>A1</f><v></v></c><c><v>6</v></c></row>"
                                        "<row r=\"6\"><c r=\"Z6\" s=\"3\"/></row>",
                                        "<dimension ref=\"A1:B2\"/>")}}));
    const Sheet sheet = Workbook(path).sheet("替换信息");
    // Size comes from cells with values only: row 6 and C4 carry formatting alone and the
    // dimension A1:B2 is ignored, so the grid ends at row 5; the unnamed cell after E5 becomes F5,
    // which makes six columns.
    EXPECT_EQ(sheet.rows(), 5u);
    EXPECT_EQ(sheet.columns(), 6u);
    EXPECT_EQ(row_of(sheet, 0), (Row{"t:a", "t:b", "-", "-", "-", "-"}));
    // D2's empty text result still counts as text, shown as t: with nothing after it, while E5's
    // empty numeric result is an empty cell.
    EXPECT_EQ(row_of(sheet, 1), (Row{"n:1", "-", "-", "t:", "-", "-"}));
    // Row 3 never appears and reads as six empty cells.
    EXPECT_EQ(row_of(sheet, 2), Row(6, "-"));
    EXPECT_EQ(row_of(sheet, 3), (Row{"n:4", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(row_of(sheet, 4), (Row{"-", "n:5", "-", "-", "-", "n:6"}));
}

TEST(XlsxSheet, OutOfOrderAndRepeatedCellsAndPrefixedElements)
{
    TempDir dir;
    const std::string path = dir.file("order.xlsx");
    Package parts = single_sheet("");
    // Some writers prefix every SpreadsheetML element.
    parts["xl/worksheets/sheet1.xml"] =
        std::string("<x:worksheet xmlns:x=\"") + std::string(main_ns) +
        "\"><x:sheetData><x:row r=\"2\"><x:c r=\"B2\"><x:v>22</x:v></x:c><x:c r=\"A2\"><x:v>21</x:v></x:c></x:row>"
        "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c><x:c r=\"A1\"><x:v>2</x:v></x:c></x:row>"
        "</x:sheetData></x:worksheet>";
    write_package(path, parts);
    const Sheet sheet = Workbook(path).sheet("替换信息");
    // Rows and cells out of order land at their own references, and of the two A1 cells the later
    // value, 2, is kept.
    EXPECT_EQ(row_of(sheet, 0), (Row{"n:2", "-"}));
    EXPECT_EQ(row_of(sheet, 1), (Row{"n:21", "n:22"}));
}

TEST(XlsxSheet, CellReferences)
{
    // Rows and columns count from zero; letters are base 26 with no zero digit, so AB is
    // 1×26+2=28, column 27, and XFD is 24×676+6×26+4=16384, column 16383, the last accepted; a
    // leading zero, row 0, a range or missing letters or digits are refused, and lowercase letters
    // are read.
    struct Case {
        const char* text;
        bool valid;
        std::size_t row, column;
    } cases[] = {
        {"A1", true, 0, 0},   {"AB12", true, 11, 27},      {"XFD1048576", true, 1048575, 16383},
        {"ab12", true, 11, 27}, {"XFE1", false, 0, 0},    {"A1048577", false, 0, 0},
        {"A0", false, 0, 0},  {"A01", false, 0, 0},        {"1A", false, 0, 0},
        {"A", false, 0, 0},   {"A1:B2", false, 0, 0},      {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        std::size_t row = 0, column = 0;
        ASSERT_EQ(vandrel::office::parse_cell_reference(c.text, row, column), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(row, c.row) << c.text;
            EXPECT_EQ(column, c.column) << c.text;
            // cell_name writes capitals, so only the lowercase case, the one starting with a,
            // comes back as AB12; every other valid text round-trips unchanged.
            EXPECT_EQ(vandrel::office::cell_name(row, column), std::string(c.text).substr(0, 1) == "a" ? "AB12" : c.text);
        }
    }
    EXPECT_EQ(vandrel::office::cell_name(4, 2), "C5");
    EXPECT_EQ(vandrel::office::cell_name(0, 25), "Z1");
    // Column 25 is Z and 26 rolls over to AA, as no letter stands for zero.
    EXPECT_EQ(vandrel::office::cell_name(0, 26), "AA1");
}

TEST(XlsxSheet, LargePartsReadAcrossPieces)
{
    // Well over the size of one piece, in both the sheet and the shared strings; every third
    // row has no r and every cell of column B none either, so positions carry across pieces.
    constexpr int rows = 30000;
    std::string sheet_rows;
    std::string strings;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        sheet_rows += (r % 3 == 0 ? std::string("<row>") : "<row r=\"" + n + "\">") + "<c r=\"A" + n +
                      "\" t=\"s\"><v>" + std::to_string(r - 1) + "</v></c><c><v>" + n +
                      "</v></c><c r=\"C" + n + "\" t=\"inlineStr\"><is><t>行" + n + "</t></is></c></row>";
        strings += "<si><t>字符串 " + n + " 的内容比较长，以便超过一块</t></si>";
    }
    TempDir dir;
    const std::string path = dir.file("large.xlsx");
    write_package(path, single_sheet(sheet_rows, strings));
    const Sheet sheet = Workbook(path).sheet("替换信息");
    // Exactly the written row count and three columns mean no row was lost or repeated where
    // pieces meet.
    ASSERT_EQ(sheet.rows(), static_cast<std::size_t>(rows));
    ASSERT_EQ(sheet.columns(), 3u);
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        // A{r} refers to shared string r−1, the r-th si, so each row's text carries the row's own
        // number; any shift at a piece boundary shows up here as a wrong number.
        ASSERT_EQ(row_of(sheet, static_cast<std::size_t>(r - 1)),
                  (Row{"t:字符串 " + n + " 的内容比较长，以便超过一块", "n:" + n, "t:行" + n}))
            << r;
    }
}

TEST(XlsxSheet, EndTagsInsideCdataAndComments)
{
    // A cut after a "</row>" that stands inside a CDATA section or a comment leaves a piece
    // that does not parse; the rows still read right.
    constexpr int rows = 20000;
    std::string sheet_rows;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        sheet_rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t><![CDATA[</row>" + n +
                      "</sheetData>]]></t></is></c><!-- </row> --></row>";
    }
    TempDir dir;
    const std::string path = dir.file("cdata.xlsx");
    write_package(path, single_sheet(sheet_rows));
    const Sheet sheet = Workbook(path).sheet("替换信息");
    // An exact row count shows that neither the </row> inside the CDATA nor the one inside the
    // comment ended a row.
    ASSERT_EQ(sheet.rows(), static_cast<std::size_t>(rows));
    for (int r = 1; r <= rows; ++r)
        ASSERT_EQ(show(sheet.cell(static_cast<std::size_t>(r - 1), 0)), "t:</row>" + std::to_string(r) + "</sheetData>");
}

TEST(XlsxSheet, MarkupAroundTheRows)
{
    // Each case hides the real rows behind markup a tag scan could misread: sheetData tags inside
    // comments, a processing instruction, </row> inside CDATA, > and / inside quoted attribute
    // values, a doctype, and an element named sheetDataX or a sheetData nested in sheetPr before
    // the real one; B1's &lt; decodes to <.
    struct Case {
        const char* name;
        std::string worksheet;
        Row first_row;
    } cases[] = {
        {"comments, processing instructions and CDATA between and inside rows",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + std::string(main_ns) +
             "\"><!-- <sheetData> --><sheetData><!-- </sheetData> --><?pi x?><row r=\"1\"><c r=\"A1\" "
             "t=\"inlineStr\"><is><t><![CDATA[</row></sheetData>]]></t></is></c><c r=\"B1\" "
             "t=\"str\"><f>A1/2&gt;1</f><v>a&lt;b</v></c></row></sheetData></worksheet>",
         {"t:</row></sheetData>", "t:a<b"}},
        {"quoted > and / in attributes",
         std::string("<worksheet xmlns=\"") + std::string(main_ns) +
             "\"><sheetData><row r=\"1\" x:odd='a>b/' ><c r=\"A1\" t=\"str\" y=\"/>\"><v>ok</v></c></row>"
             "</sheetData></worksheet>",
         {"t:ok"}},
        {"a document type declaration",
         std::string("<!DOCTYPE worksheet><worksheet xmlns=\"") + std::string(main_ns) +
             "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>",
         {"n:1"}},
        {"another element with sheetData in its name before the rows",
         std::string("<worksheet xmlns=\"") + std::string(main_ns) +
             "\"><sheetDataX/><sheetPr><sheetData/></sheetPr><sheetData><row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"
             "</sheetData></worksheet>",
         {"n:2"}},
        {"no sheetData at all", std::string("<worksheet xmlns=\"") + std::string(main_ns) + "\"/>", {}},
        {"an empty sheetData", std::string("<worksheet xmlns=\"") + std::string(main_ns) + "\"><sheetData/></worksheet>",
         {}},
    };
    for (const auto& c : cases) {
        // Each case writes into a fresh folder, so no workbook meets another case's file.
        TempDir dir;
        const std::string path = dir.file("markup.xlsx");
        write_package(path, workbook_package({{"替换信息", c.worksheet}}));
        const Sheet sheet = Workbook(path).sheet("替换信息");
        // An empty first_row stands for a sheet with no rows at all, as when sheetData is missing
        // or empty.
        if (c.first_row.empty())
            EXPECT_EQ(sheet.rows(), 0u) << c.name;
        else
            EXPECT_EQ(row_of(sheet, 0), c.first_row) << c.name;
    }
}

TEST(XlsxSheet, Utf16WorksheetIsReadWhole)
{
    const std::string utf8 = worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>中文</t></is></c></row>");
    // UTF-16LE with a byte order mark; every character here is in the BMP.
    std::string utf16 = "\xFF\xFE";
    // Only one-byte and three-byte UTF-8 sequences occur here; a lead byte of 0xE0 or more keeps
    // its low four bits and six bits from each of the next two bytes, so 中, E4 B8 AD, gives
    // 0x4000|0xE00|0x2D = 0x4E2D.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        unsigned code = byte;
        if (byte >= 0xE0) {
            code = ((byte & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            i += 3;
        } else {
            ++i;
        }
        // Low byte first, as UTF-16LE requires; an ASCII character gets a zero high byte.
        utf16.push_back(static_cast<char>(code & 0xFF));
        utf16.push_back(static_cast<char>(code >> 8));
    }
    TempDir dir;
    const std::string path = dir.file("utf16.xlsx");
    write_package(path, workbook_package({{"替换信息", utf16}}));
    EXPECT_EQ(row_of(Workbook(path).sheet("替换信息"), 0), Row{"t:中文"});
}

TEST(XlsxFailures, CellsNameTheirPlace)
{
    struct Case {
        const char* rows;
        const char* message;
    } cases[] = {
        {"<row r=\"1\"><c r=\"B1\" t=\"s\"><v>5</v></c></row>", "工作表“替换信息”的单元格 B1 引用了不存在的共享字符串"},
        {"<row r=\"1\"><c r=\"C1\" t=\"s\"><v>x</v></c></row>", "单元格 C1 的共享字符串编号“x”无效"},
        {"<row r=\"1\"><c r=\"A1\"><v>12,5</v></c></row>", "单元格 A1 的数值“12,5”无法识别"},
        {"<row r=\"1\"><c r=\"A1\"><v>NaN</v></c></row>", "单元格 A1 的数值“NaN”无法识别"},
        {"<row r=\"1\"><c r=\"A1\" t=\"b\"><v>yes</v></c></row>", "单元格 A1 的逻辑值“yes”无法识别"},
        {"<row r=\"1\"><c r=\"D1\" t=\"e\"><v>#SPILL!</v></c></row>", "单元格 D1 是本工具不认识的错误值“#SPILL!”"},
        {"<row r=\"1\"><c r=\"A1\" t=\"d\"><v>15.03.2024</v></c></row>", "单元格 A1 的日期“15.03.2024”无法识别"},
        {"<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2023-02-29</v></c></row>", "单元格 A1 的日期“2023-02-29”无法识别"},
        {"<row r=\"1\"><c r=\"A1\" t=\"x\"><v>1</v></c></row>", "单元格 A1 的类型“x”无法识别"},
        {"<row r=\"1\"><c r=\"A1:B1\"><v>1</v></c></row>", "单元格引用“A1:B1”无效"},
        {"<row r=\"0\"><c><v>1</v></c></row>", "行号“0”无效"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("cell.xlsx");
        // Only one shared string exists, so index 5 is out of range while x is not a number at
        // all.
        write_package(path, single_sheet(c.rows, "<si><t>only</t></si>"));
        // Every cell of the grid is read, so the failure surfaces whether it is raised on opening
        // the sheet or on reading a cell; 2023-02-29 fails because 2023 is not a leap year.
        const std::string message = failure_of([&] {
            const Sheet sheet = Workbook(path).sheet("替换信息");
            for (std::size_t r = 0; r < sheet.rows(); ++r)
                for (std::size_t col = 0; col < sheet.columns(); ++col)
                    sheet.cell(r, col);
        });
        // Each message must carry the expected wording and also the workbook's path.
        EXPECT_CONTAINS(message, c.message);
        EXPECT_CONTAINS(message, path);
    }
}

} // namespace
