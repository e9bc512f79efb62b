/*
 * Tests reading xlsx packages end to end. Fixtures and packages built on the fly are opened as a
 * Workbook, and a sheet is taken from it by name. Each cell is rendered by show and row_of as a
 * type letter plus either text or the shortest round-trip number, so a whole row compares as one
 * string vector. Other tests call lower-level functions directly: date detection for format codes,
 * decoding of shared-string escapes, cell-reference parsing, and the streaming cutter
 * stream_children, whose pieces plus outline must rejoin to the exact bytes of the part. Failure
 * tests run a read inside failure_of and check that the message contains given fragments, usually
 * including the file path.
 */
#include "office/failure.h"
#include "office/xlsx_shared_strings.h"
#include "office/xlsx_styles.h"
#include "office/xlsx_pieces.h"
#include "office/xlsx_workbook.h"
#include "test_xlsx_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <functional>

namespace {

using namespace vandrel::test;
using vandrel::office::Cell;
using vandrel::office::CellType;
using vandrel::office::DateSystem;
using vandrel::office::Sheet;
using vandrel::office::Workbook;

// The shortest text that reads back as value, so that expectations can be written as stored.
std::string shortest(double value)
{
    // Thirty-two bytes hold any double in to_chars' shortest round-trip form. The string ends at
    // the returned ptr, so no terminator is written or needed. For example, 0.1 + 0.2 gives
    // "0.30000000000000004" and 0.00001 gives "1e-05".
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// A cell as one line: its type letter and value, so that a whole row compares at once.
std::string show(const Cell& cell)
{
    // Booleans and errors keep their value in number too. A boolean therefore shows as b:1 or b:0,
    // an error shows as a numeric code such as e:7, and a date shows its serial day count with the
    // time as the fraction.
    switch (cell.type) {
    case CellType::empty: return "-";
    case CellType::text: return "t:" + cell.text;
    case CellType::number: return "n:" + shortest(cell.number);
    case CellType::date: return "d:" + shortest(cell.number);
    case CellType::boolean: return "b:" + shortest(cell.number);
    case CellType::error: return "e:" + shortest(cell.number);
    }
    // Reached only for a type value outside the listed enumerators, since every case returns.
    return "?";
}

// Walks the sheet's full column count, so trailing empty cells appear as "-" and every rendered
// row has exactly columns() entries.
std::vector<std::string> row_of(const Sheet& sheet, std::size_t row)
{
    std::vector<std::string> out;
    for (std::size_t c = 0; c < sheet.columns(); ++c)
        out.push_back(show(sheet.cell(row, c)));
    return out;
}

using Row = std::vector<std::string>;

// The calc-types fixture is checked for its date system, sheet order, grid size, and each cell's
// classified type and value.
TEST(XlsxWorkbook, CalcTypesCellByCell)
{
    TempDir dir;
    const Workbook book(dir.fixture("calc-types.xlsx"));
    EXPECT_EQ(book.date_system(), DateSystem::d1900);
    EXPECT_EQ(book.sheet_names(), (std::vector<std::string>{"Sheet2", "替换信息"}));

    const Sheet sheet = book.sheet("替换信息");
    // The dimension says A1:K5, but K2 only has formatting.
    EXPECT_EQ(sheet.rows(), 5u);
    // Nine columns, not the eleven the dimension claims: the grid width comes from cells that hold
    // values, not from the dimension or from formatting-only cells.
    EXPECT_EQ(sheet.columns(), 9u);
    EXPECT_EQ(row_of(sheet, 0), (Row{"t:哦名称哦", "t:哦金额哦", "t:哦日期哦", "t:哦日期时间哦", "t:哦时间哦",
                                     "t:哦布尔哦", "t:哦公式哦", "t:哦错误哦", "t:哦备注哦"}));
    // The time of day is the fraction of a day, e.g. 0.604166666666667 is 52200 of 86400 seconds,
    // i.e. 14:30:00.
    EXPECT_EQ(row_of(sheet, 1), (Row{"t:张三", "n:3000", "d:45366", "d:45366.6041666667", "d:0.604166666666667",
                                     "b:1", "n:6000", "e:7", "t:第一行\n第二行"}));
    EXPECT_EQ(row_of(sheet, 2), (Row{"t:李四", "n:12.5", "d:44317", "d:44317.3369097222", "d:0.336909722222222",
                                     "b:0", "t:合计李四", "e:42", "-"}));
    // Row 4 holds no values but lies inside the grid, so it reads as nine empties rather than
    // being dropped.
    EXPECT_EQ(row_of(sheet, 3), Row(9, "-"));
    // F5 is a formula's boolean result stored as a number under a boolean format: a number.
    EXPECT_EQ(row_of(sheet, 4), (Row{"t:王五", "t:3000", "d:36585", "d:36585.9999884259", "-", "n:1", "n:3012.5",
                                     "-", "t: 前后有空格 & <尖括号> \"引号\" "}));
    // Positions past the last column or row read as empty instead of failing.
    EXPECT_EQ(show(sheet.cell(1, 10)), "-");
    EXPECT_EQ(show(sheet.cell(99, 0)), "-");

    // "Sheet2" is stored in sheet1.xml: the name, not the file, decides.
    const Sheet other = book.sheet("Sheet2");
    EXPECT_EQ(row_of(other, 0), Row{"t:这是另一个工作表"});
    EXPECT_EQ(row_of(other, 1), Row{"n:1"});
}

// In the 1904 system the same moments come out 1462 days lower than in calc-types, e.g.
// 44317.3369097222 becomes 42855.3369097222.
TEST(XlsxWorkbook, DateSystem1904)
{
    TempDir dir;
    const Workbook book(dir.fixture("calc-1904.xlsx"));
    EXPECT_EQ(book.date_system(), DateSystem::d1904);
    const Sheet sheet = book.sheet("替换信息");
    EXPECT_EQ(row_of(sheet, 2), (Row{"t:李四", "n:12.5", "d:1", "d:42855.3369097222"}));
}

// There is no dimension element, so the grid size must come from the cells read. Numbers keep full
// double precision, because shortest prints whatever round-trips.
TEST(XlsxWorkbook, ExcelJsInlineRichTextAndNoDimension)
{
    TempDir dir;
    const Sheet sheet = Workbook(dir.fixture("exceljs-inline-rich.xlsx")).sheet("替换信息");
    EXPECT_EQ(sheet.rows(), 3u);
    EXPECT_EQ(sheet.columns(), 8u);
    EXPECT_EQ(row_of(sheet, 0), (Row{"t:哦名称哦", "t:哦金额哦", "t:哦日期哦", "t:哦说明哦", "t:哦精确数哦",
                                     "t:哦布尔哦", "t:哦公式哦", "t:哦错误哦"}));
    EXPECT_EQ(row_of(sheet, 1), (Row{"t:张三", "n:3000", "d:45366", "t:合同金额为三千元", "n:0.30000000000000004",
                                     "b:1", "n:6000", "e:42"}));
    // The inline rich-text runs join into one string, keeping the leading and trailing spaces and
    // the embedded newline.
    EXPECT_EQ(row_of(sheet, 2), (Row{"t:李四", "n:12.5", "d:44317.336909722224", "t: 第一行\n第二行 ",
                                     "n:1234567890.1234567", "b:0", "t:张三先生", "e:7"}));
}

TEST(XlsxWorkbook, OpenpyxlFormatsAndAbsoluteTarget)
{
    TempDir dir;
    const Sheet sheet = Workbook(dir.fixture("openpyxl-custom-formats.xlsx")).sheet("替换信息");
    EXPECT_EQ(sheet.rows(), 3u);
    EXPECT_EQ(sheet.columns(), 14u);
    // B-G are dates and times (G the built-in 14 without a declaration), H-M numbers whatever
    // letters their codes hold in quotes or brackets, N a formula with no cached result.
    EXPECT_EQ(row_of(sheet, 1),
              (Row{"t:张三", "d:45366", "d:45366", "d:45366", "d:45366.60416666666", "d:1.5", "d:45366", "n:12.5",
                   "n:-3.25", "n:1234567", "n:123456.789", "n:0.125", "n:0.3", "-"}));
    // The expectation depends on how to_chars prints 0.00001, not on the text stored in the part.
    EXPECT_EQ(show(sheet.cell(2, 10)), "n:1e-05");
}

// ISO date text is converted to serials: 52200 / 86400 is 14:30:00 and 29109 / 86400 is 08:05:09.
TEST(XlsxWorkbook, SheetJsIsoDatesAndPlainStrings)
{
    TempDir dir;
    const Sheet sheet = Workbook(dir.fixture("sheetjs-str-dates.xlsx")).sheet("替换信息");
    EXPECT_EQ(row_of(sheet, 1), (Row{"t:张三", "n:3000", "d:45366", "d:" + shortest(45366 + 52200 / 86400.0), "b:1"}));
    EXPECT_EQ(row_of(sheet, 2), (Row{"t:李四", "n:12.5", "d:44317", "d:" + shortest(44317 + 29109 / 86400.0), "b:0"}));
}

// Merged ranges cover more cells, but only cells with values size the grid. It stays 4 by 3, and
// the covered cells read empty.
TEST(XlsxWorkbook, MergedRangesDoNotExtendTheGrid)
{
    TempDir dir;
    const Sheet sheet = Workbook(dir.fixture("calc-merged.xlsx")).sheet("替换信息");
    EXPECT_EQ(sheet.rows(), 4u);
    EXPECT_EQ(sheet.columns(), 3u);
    EXPECT_EQ(row_of(sheet, 1), (Row{"t:张三", "t:北京市海淀区", "-"}));
    EXPECT_EQ(row_of(sheet, 3), (Row{"-", "t:广州", "t:有"}));
}

// Per these cases, the date letters d, m, y, h and s make a code a date when they stand bare or in
// elapsed-time brackets such as [h] or [ss]. Letters inside quotes, after a backslash, or after a
// * fill do not count, and neither do bracket tags such as [Red], [$-…] or [DBNum1]. An empty code
// is not a date, and neither is a code with an unclosed quote.
TEST(XlsxStyles, DateFormatCodes)
{
    struct Case {
        const char* code;
        bool date;
    } cases[] = {
        {"yyyy\\-mm\\-dd", true},
        {"yyyy/m/d", true},
        {"yyyy\"年\"m\"月\"d\"日\"", true},
        {"[$-409]mmmm d, yyyy", true},
        {"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", true},
        {"hh:mm:ss AM/PM", true},
        {"h:mm a/p", true},
        {"[h]:mm", true},
        {"[hh]:mm:ss", true},
        {"[ss]", true},
        {"mm:ss.0", true},
        {"yyyy-mm-dd;@", true},
        {"\"上午/下午 \"hh\"時\"mm\"分\"ss\"秒 \"", true},
        {"General", false},
        {"0.00\"d\"", false},
        {"[Red]0.00", false},
        {"#,##0", false},
        {"0.00E+00", false},
        {"0.00%", false},
        {"\"TRUE\";\"TRUE\";\"FALSE\"", false},
        {"0\\d", false},
        {"#,##0_);[Red](#,##0)", false},
        {"0* \"h\"", false},
        {"[>=100]0;[Blue]0.0", false},
        {"[DBNum1][$-804]General", false},
        {"@", false},
        {"", false},
        {"\"unclosed d", false},
    };
    // Streaming the code into the assertion names the failing case in the report.
    for (const auto& c : cases)
        EXPECT_EQ(vandrel::office::is_date_format_code(c.code), c.date) << c.code;

    // These built-in ids are date formats. The second list holds number and text ids, plus ids
    // outside the built-in table such as 164.
    for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 31, 36, 45, 46, 47, 50, 58})
        EXPECT_TRUE(vandrel::office::is_builtin_date_format(id)) << id;
    for (int id : {0, 1, 2, 9, 10, 11, 12, 13, 23, 26, 37, 44, 48, 49, 59, 164})
        EXPECT_FALSE(vandrel::office::is_builtin_date_format(id)) << id;
}

// An escape is _x followed by exactly four hex digits in either case, then _. Since _x005F_ stands
// for an underscore, _x005F_x000D_ yields the literal _x000D_. A high surrogate combines with the
// following low one into a single code point. A lone surrogate, a short form or a non-hex digit
// stays as written.
TEST(XlsxSharedStrings, Escapes)
{
    struct Case {
        const char* stored;
        const char* text;
    } cases[] = {
        {"a_x000D_b", "a\rb"},
        {"_x005F_x000D_", "_x000D_"},
        {"_x005F_", "_"},
        {"_x4E2D__x6587_", "中文"},
        {"_x00e9_", "é"},
        {"_xD83D__xDE00_", "😀"},
        {"_xD83D_", "_xD83D_"},
        {"_x00_", "_x00_"},
        {"_x00G0_", "_x00G0_"},
        {"x000D_", "x000D_"},
        {"__x0041_", "_A"},
        {"no escapes", "no escapes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vandrel::office::decode_escapes(c.stored), c.text) << c.stored;
}

TEST(XlsxSheet, StringsRichTextPhoneticAndEscapes)
{
    TempDir dir;
    const std::string path = dir.file("strings.xlsx");
    // Shared indexes 0 to 3 and the padded " 4 " pick the five si entries in order, so H1 shows
    // that spaces around an index are tolerated. The third entry carries a phonetic run that must
    // not reach the text.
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
    // The second string joins its two runs and keeps the trailing space. Decoding is done only
    // once, so E1's _x005F_x000A_ ends as the literal _x000A_ rather than a newline.
    EXPECT_EQ(row_of(sheet, 0), (Row{"t:plain", "t:哦名称哦 ", "t:東京", "t:x\ry", "t:in_x000A_line",
                                     "t:<cdata & text>", "t:  ", "t:a&b\nc"}));
}

TEST(XlsxSheet, TypesBooleansErrorsAndIsoDates)
{
    TempDir dir;
    const std::string path = dir.file("types.xlsx");
    // Row 1 covers every error literal. Row 2 mixes boolean spellings with styled numbers, and row
    // 3 holds ISO dates, a bare time and an offset.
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
    const Sheet sheet = Workbook(path).sheet("替换信息");
    // Each error literal maps to a fixed code: #NULL! 0, #DIV/0! 7, #VALUE! 15, #REF! 23, #NAME?
    // 29, #NUM! 36, #N/A 42.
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
    // The same ISO text becomes 1 only because conversion follows the workbook's 1904 system.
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
    // Five rows: row 6 has only a formatted cell, so it neither adds a row nor stretches the grid
    // to column Z.
    EXPECT_EQ(sheet.rows(), 5u);
    // Six columns: the r-less cell after E5 takes column F, one past E5. Unnumbered rows likewise
    // become rows 1, 2 and then 5, following row 4.
    EXPECT_EQ(sheet.columns(), 6u);
    EXPECT_EQ(row_of(sheet, 0), (Row{"t:a", "t:b", "-", "-", "-", "-"}));
    // D2's empty text result from a formula still counts as a cell, shown as "t:" with empty text.
    // E5's empty numeric result reads as empty.
    EXPECT_EQ(row_of(sheet, 1), (Row{"n:1", "-", "-", "t:", "-", "-"}));
    EXPECT_EQ(row_of(sheet, 2), Row(6, "-"));
    EXPECT_EQ(row_of(sheet, 3), (Row{"n:4", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(row_of(sheet, 4), (Row{"-", "n:5", "-", "-", "-", "n:6"}));
}

// Cells are placed by their references, whatever order the rows and cells appear in. When A1
// appears twice the later value wins, and prefixed element names read like unprefixed ones.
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
    EXPECT_EQ(row_of(sheet, 0), (Row{"n:2", "-"}));
    EXPECT_EQ(row_of(sheet, 1), (Row{"n:21", "n:22"}));
}

// A reference is column letters in either case followed by a row number with no leading zero.
// Column XFD (index 16383) and row 1048576 are the limits. Ranges, a missing part and empty text
// are refused.
TEST(XlsxSheet, CellReferences)
{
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
        // ASSERT stops at the first wrong validity verdict, because the row and column checks
        // after it would be meaningless.
        ASSERT_EQ(vandrel::office::parse_cell_reference(c.text, row, column), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(row, c.row) << c.text;
            EXPECT_EQ(column, c.column) << c.text;
            // cell_name writes upper-case letters, so the lower-case input ab12 must come back as
            // AB12; the substr test singles out that one case.
            EXPECT_EQ(vandrel::office::cell_name(row, column), std::string(c.text).substr(0, 1) == "a" ? "AB12" : c.text);
        }
    }
    EXPECT_EQ(vandrel::office::cell_name(4, 2), "C5");
    EXPECT_EQ(vandrel::office::cell_name(0, 25), "Z1");
    // Letters count in bijective base 26, so column 25 is Z and 26 is AA.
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
        // Rows numbered by multiples of 3 carry no r and must take their number from the previous
        // row. Each B cell has no r and must follow its A cell. Column A reads shared string r -
        // 1.
        sheet_rows += (r % 3 == 0 ? std::string("<row>") : "<row r=\"" + n + "\">") + "<c r=\"A" + n +
                      "\" t=\"s\"><v>" + std::to_string(r - 1) + "</v></c><c><v>" + n +
                      "</v></c><c r=\"C" + n + "\" t=\"inlineStr\"><is><t>行" + n + "</t></is></c></row>";
        strings += "<si><t>字符串 " + n + " 的内容比较长，以便超过一块</t></si>";
    }
    TempDir dir;
    const std::string path = dir.file("large.xlsx");
    write_package(path, single_sheet(sheet_rows, strings));
    const Sheet sheet = Workbook(path).sheet("替换信息");
    // ASSERT ends the test at once on the first wrong size, rather than reporting up to thirty
    // thousand row mismatches.
    ASSERT_EQ(sheet.rows(), static_cast<std::size_t>(rows));
    ASSERT_EQ(sheet.columns(), 3u);
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        ASSERT_EQ(row_of(sheet, static_cast<std::size_t>(r - 1)),
                  (Row{"t:字符串 " + n + " 的内容比较长，以便超过一块", "n:" + n, "t:行" + n}))
            << r;
    }
}

// The pieces and the outline together are the part, byte for byte; false when it was refused.
bool cut_and_rejoin(const std::string& path, const std::string& part, std::string_view container,
                    std::string_view child, int depth, std::string& joined, std::size_t& pieces)
{
    // The part is read whole once, as the reference the rejoined text must equal byte for byte.
    vandrel::office::ZipReader package(path);
    const std::string original = package.read(part);
    std::string content;
    std::size_t expected_offset = 0;
    bool offsets_follow = true;
    vandrel::office::PartOutline outline;
    pieces = 0;
    // stream_children passes consecutive slices of the container's children, each with its byte
    // offset in the part. It leaves the remaining text in outline.text, with cut_at marking where
    // the slices belong and cut_size their total length.
    const bool cut = vandrel::office::stream_children(
        package, part, container, child, depth,
        [&](char* data, std::size_t size, std::size_t offset) {
            // The first offset seeds the check. After that each piece must start where the
            // previous one ended, so any gap or overlap clears offsets_follow.
            if (pieces++ == 0)
                expected_offset = offset;
            offsets_follow = offsets_follow && offset == expected_offset;
            expected_offset = offset + size;
            content.append(data, size);
            return true;
        },
        outline);
    // A refused part returns false before any check, which lets callers assert refusal with
    // EXPECT_FALSE.
    if (!cut)
        return false;
    EXPECT_TRUE(offsets_follow);
    // The outline text before cut_at, then all the pieces, then the outline text after cut_at must
    // reproduce the original.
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
    // depth is the container's nesting level: sheetData sits one level under worksheet, while sst
    // is the root at level 0.
    EXPECT_TRUE(cut_and_rejoin(calc, "xl/worksheets/sheet2.xml", "sheetData", "row", 1, joined, pieces));
    // A small fixture sheet fits in a single piece.
    EXPECT_EQ(pieces, 1u);
    EXPECT_TRUE(cut_and_rejoin(calc, "xl/sharedStrings.xml", "sst", "si", 0, joined, pieces));
    EXPECT_TRUE(cut_and_rejoin(dir.fixture("openpyxl-custom-formats.xlsx"), "xl/worksheets/sheet1.xml", "sheetData",
                               "row", 1, joined, pieces));

    std::string rows;
    // Forty thousand rows with prefixed names make the part large enough to need several pieces.
    for (int r = 1; r <= 40000; ++r)
        rows += "<x:row r=\"" + std::to_string(r) + "\"><x:c r=\"A" + std::to_string(r) + "\"><x:v>" +
                std::to_string(r) + "</x:v></x:c></x:row>";
    Package large = single_sheet("");
    large["xl/worksheets/sheet1.xml"] =
        std::string("<x:worksheet xmlns:x=\"") + std::string(main_ns) + "\"><x:sheetData>" + rows +
        "</x:sheetData></x:worksheet>";
    // These two sheets add only a document type declaration and a non-UTF-8 encoding declaration,
    // and the expectations require stream_children to refuse both.
    large["xl/worksheets/sheet2.xml"] = "<!DOCTYPE worksheet>" + worksheet("");
    large["xl/worksheets/sheet3.xml"] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + worksheet("");
    const std::string path = dir.file("large.xlsx");
    write_package(path, large);
    EXPECT_TRUE(cut_and_rejoin(path, "xl/worksheets/sheet1.xml", "sheetData", "row", 1, joined, pieces));
    EXPECT_GT(pieces, 1u);
    EXPECT_FALSE(cut_and_rejoin(path, "xl/worksheets/sheet2.xml", "sheetData", "row", 1, joined, pieces));
    EXPECT_FALSE(cut_and_rejoin(path, "xl/worksheets/sheet3.xml", "sheetData", "row", 1, joined, pieces));
}

TEST(XlsxSheet, EndTagsInsideCdataAndComments)
{
    // A cut after a "</row>" that stands inside a CDATA section or a comment leaves a piece
    // that does not parse; the rows still read right.
    constexpr int rows = 20000;
    std::string sheet_rows;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        // Each cell's text hides </row> and </sheetData> inside CDATA, and each row ends with a
        // comment holding </row>. Twenty thousand rows make the sheet span many pieces.
        sheet_rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t><![CDATA[</row>" + n +
                      "</sheetData>]]></t></is></c><!-- </row> --></row>";
    }
    TempDir dir;
    const std::string path = dir.file("cdata.xlsx");
    write_package(path, single_sheet(sheet_rows));
    const Sheet sheet = Workbook(path).sheet("替换信息");
    ASSERT_EQ(sheet.rows(), static_cast<std::size_t>(rows));
    for (int r = 1; r <= rows; ++r)
        ASSERT_EQ(show(sheet.cell(static_cast<std::size_t>(r - 1), 0)), "t:</row>" + std::to_string(r) + "</sheetData>");
}

TEST(XlsxSheet, MarkupAroundTheRows)
{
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
    // Each case gets its own directory. An empty first_row means the sheet must read with no rows
    // at all.
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("markup.xlsx");
        write_package(path, workbook_package({{"替换信息", c.worksheet}}));
        const Sheet sheet = Workbook(path).sheet("替换信息");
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
    // The sheet is re-encoded by hand as UTF-16LE. Three-byte UTF-8 sequences become their code
    // point, every other byte is taken as ASCII, and each unit is written low byte first.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        unsigned code = byte;
        // Only ASCII and three-byte sequences occur here, so any lead byte from 0xE0 upward starts
        // three bytes. The code point is the lead's low 4 bits shifted up 12, then 6 bits from
        // each continuation byte.
        if (byte >= 0xE0) {
            code = ((byte & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            i += 3;
        } else {
            ++i;
        }
        utf16.push_back(static_cast<char>(code & 0xFF));
        utf16.push_back(static_cast<char>(code >> 8));
    }
    TempDir dir;
    const std::string path = dir.file("utf16.xlsx");
    write_package(path, workbook_package({{"替换信息", utf16}}));
    // The same Chinese text must come back after the UTF-16 part is decoded.
    EXPECT_EQ(row_of(Workbook(path).sheet("替换信息"), 0), Row{"t:中文"});
}

TEST(XlsxFailures, Packages)
{
    TempDir dir;
    const std::string missing = dir.file("没有这个文件.xlsx");

    const std::string text_file = dir.file("text.xlsx");
    // A plain text file with an .xlsx name.
    std::ofstream(text_file) << "name,amount\n张三,3000\n";

    const std::string old_binary = dir.file("old.xlsx");
    {
        // Binary mode writes the twelve header bytes and 500 zeros unaltered.
        std::ofstream out(old_binary, std::ios::binary);
        const unsigned char head[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0};
        out.write(reinterpret_cast<const char*>(head), sizeof head);
        out << std::string(500, '\0');
    }

    const std::string no_workbook = dir.file("other.xlsx");
    // A valid zip that holds no workbook part at all.
    write_package(no_workbook, Package{{"readme.txt", "hello"}});

    const std::string binary_workbook = dir.file("binary.xlsx");
    // The root relationship points the office document at a .bin part, which the expectations
    // report by the .xlsb extension.
    write_package(binary_workbook,
                  Package{{"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                                   "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.bin\"/>"
                                   "</Relationships>"},
                   {"xl/workbook.bin", "binary"}});

    // The row element never closes, so the sheet XML is malformed.
    Package broken_parts = workbook_package({{"替换信息", "<worksheet><sheetData><row></sheetData></worksheet>"}});
    const std::string broken_sheet = dir.file("broken-sheet.xlsx");
    write_package(broken_sheet, broken_parts);

    const std::string cut_sheet = dir.file("cut-sheet.xlsx");
    // Cut off inside its first row.
    const std::string whole_sheet = worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // Keeps the sheet text only up to 20 bytes past the first "<row", so it ends inside that row.
    write_package(cut_sheet, workbook_package({{"替换信息", whole_sheet.substr(0, whole_sheet.find("<row") + 20)}}));
    const std::string broken_row = dir.file("broken-row.xlsx");
    // <v> is closed by </c>, a mismatched end tag within a row. The message must also give a byte
    // position.
    write_package(broken_row, single_sheet("<row r=\"1\"><c r=\"A1\"><v>1</c></row>"));
    Package unclosed_root = single_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // Appending an element after the root leaves it unclosed outside sheetData, so this error
    // comes from outside the rows.
    unclosed_root["xl/worksheets/sheet1.xml"] += "<extra>";
    const std::string broken_outline = dir.file("broken-outline.xlsx");
    write_package(broken_outline, unclosed_root);

    Package without_sheet = single_sheet("");
    without_sheet.erase("xl/worksheets/sheet1.xml");
    const std::string missing_sheet_part = dir.file("missing-part.xlsx");
    write_package(missing_sheet_part, without_sheet);

    // <t> is never closed in the only shared string.
    Package bad_strings = single_sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<si><t>x</si>");
    const std::string broken_strings = dir.file("broken-strings.xlsx");
    write_package(broken_strings, bad_strings);

    Package bad_workbook = single_sheet("");
    // The workbook XML stops in the middle of a sheet element.
    bad_workbook["xl/workbook.xml"] = "<workbook><sheets><sheet name=\"a\"";
    const std::string broken_workbook = dir.file("broken-workbook.xlsx");
    write_package(broken_workbook, bad_workbook);

    struct Case {
        std::string path;
        std::vector<std::string> parts;
    } cases[] = {
        {missing, {"文件不存在", missing}},
        {text_file, {"不是有效的 zip 包", text_file}},
        {dir.fixture("truncated.xlsx"), {"不是有效的 zip 包"}},
        {old_binary, {"旧版 Excel 97-2003 工作簿（.xls）", "加密", "另存为", old_binary}},
        {dir.fixture("not-a-workbook.xlsx"), {"不是 Excel 工作簿，而是 Word 文档", "not-a-workbook.xlsx"}},
        {no_workbook, {"不是 Excel 工作簿", "xl/workbook.xml", no_workbook}},
        {binary_workbook, {".xlsb", binary_workbook}},
        {broken_sheet, {"xl/worksheets/sheet1.xml", "已损坏", "XML 格式错误", broken_sheet}},
        {missing_sheet_part, {"缺少部件 xl/worksheets/sheet1.xml", missing_sheet_part}},
        {cut_sheet, {"部件 xl/worksheets/sheet1.xml 已损坏（XML 格式错误", cut_sheet}},
        {broken_row, {"部件 xl/worksheets/sheet1.xml 已损坏（XML 格式错误", "字节处"}},
        {broken_outline, {"部件 xl/worksheets/sheet1.xml 已损坏（XML 格式错误"}},
        {broken_strings, {"xl/sharedStrings.xml", "已损坏", broken_strings}},
        {broken_workbook, {"xl/workbook.xml", "已损坏", broken_workbook}},
    };
    for (const auto& c : cases) {
        // Opening and reading the sheet run inside failure_of, which returns the failure message;
        // every listed fragment must appear in it.
        const std::string message = failure_of([&] { Workbook(c.path).sheet("替换信息"); });
        for (const auto& part : c.parts)
            EXPECT_CONTAINS(message, part);
    }
}

TEST(XlsxFailures, NoSheetOfThatNameListsTheSheets)
{
    TempDir dir;
    const std::string path = dir.fixture("calc-types.xlsx");
    const Workbook book(path);
    // Names match exactly, so a trailing space or a different case finds nothing. The message
    // lists the existing sheets in workbook order and ends with the path.
    EXPECT_EQ(failure_of([&] { book.sheet("替换信息 "); }),
              "工作簿中没有名为“替换信息 ”的工作表（现有的工作表：“Sheet2”、“替换信息”）。请把要读取的工作表改名为“替换信息 ”：" +
                  path);
    EXPECT_CONTAINS(failure_of([&] { book.sheet("sheet2"); }), "没有名为“sheet2”的工作表");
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
        // Only one shared string exists, so index 5 in the first case is out of range.
        write_package(path, single_sheet(c.rows, "<si><t>only</t></si>"));
        // Cell errors may surface only when a cell is read, so every cell is touched inside the
        // lambda, letting failure_of catch whichever step fails.
        const std::string message = failure_of([&] {
            const Sheet sheet = Workbook(path).sheet("替换信息");
            for (std::size_t r = 0; r < sheet.rows(); ++r)
                for (std::size_t col = 0; col < sheet.columns(); ++col)
                    sheet.cell(r, col);
        });
        EXPECT_CONTAINS(message, c.message);
        // Each message must name the offending cell or row and also the file path.
        EXPECT_CONTAINS(message, path);
    }
}

} // namespace
