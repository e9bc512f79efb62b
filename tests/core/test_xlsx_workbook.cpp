// The workbook as a whole: the fixtures of real writers cell by cell, the date system, and the
// failures of packages that are no workbook or whose parts are broken.

#include "office/xlsx_workbook.h"
#include "test_xlsx_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace vandrel::test;
using vandrel::office::DateSystem;
using vandrel::office::Sheet;
using vandrel::office::Workbook;

// Each expected string pairs a kind letter with the value that show gives the cell, and "-" marks
// a cell with nothing to show, as the blank fourth row and the cells past the grid bear out.
TEST(XlsxWorkbook, CalcTypesCellByCell)
{
    TempDir dir;
    // The fixture is copied into a fresh TempDir, so each test reads its own copy and leaves
    // nothing behind.
    const Workbook book(dir.fixture("calc-types.xlsx"));
    EXPECT_EQ(book.date_system(), DateSystem::d1900);
    // Both names must come back in this order, with the Chinese name kept byte for byte.
    EXPECT_EQ(book.sheet_names(), (std::vector<std::string>{"Sheet2", "替换信息"}));

    const Sheet sheet = book.sheet("替换信息");
    // The dimension says A1:K5, but K2 only has formatting.
    EXPECT_EQ(sheet.rows(), 5u);
    EXPECT_EQ(sheet.columns(), 9u);
    EXPECT_EQ(row_of(sheet, 0), (Row{"t:哦名称哦", "t:哦金额哦", "t:哦日期哦", "t:哦日期时间哦", "t:哦时间哦",
                                     "t:哦布尔哦", "t:哦公式哦", "t:哦错误哦", "t:哦备注哦"}));
    // D2 and E2 differ only by whole days: 45366.6041666667 less 45366 leaves 0.6041666667, the
    // time E2 holds alone, which is 52200 of the 86400 seconds in a day, or 14:30.
    EXPECT_EQ(row_of(sheet, 1), (Row{"t:张三", "n:3000", "d:45366", "d:45366.6041666667", "d:0.604166666666667",
                                     "b:1", "n:6000", "e:7", "t:第一行\n第二行"}));
    // G3 is a formula whose cached result is text, so it reads as t rather than n; the cell gives
    // its result, not its formula.
    EXPECT_EQ(row_of(sheet, 2), (Row{"t:李四", "n:12.5", "d:44317", "d:44317.3369097222", "d:0.336909722222222",
                                     "b:0", "t:合计李四", "e:42", "-"}));
    // The fourth row holds nothing in any of the nine columns, yet it still counts toward the five
    // rows because a later row holds values.
    EXPECT_EQ(row_of(sheet, 3), Row(9, "-"));
    // F5 is a formula's boolean result stored as a number under a boolean format: a number.
    EXPECT_EQ(row_of(sheet, 4), (Row{"t:王五", "t:3000", "d:36585", "d:36585.9999884259", "-", "n:1", "n:3012.5",
                                     "-", "t: 前后有空格 & <尖括号> \"引号\" "}));
    // cell takes the zero-based row and then the column, so (1, 10) is K2; it lies beyond the nine
    // columns counted and reads as "-" instead of failing.
    EXPECT_EQ(show(sheet.cell(1, 10)), "-");
    // A row far past the last also reads as "-", so asking outside the grid never throws.
    EXPECT_EQ(show(sheet.cell(99, 0)), "-");

    // "Sheet2" is stored in sheet1.xml: the name, not the file, decides.
    const Sheet other = book.sheet("Sheet2");
    // This sheet's grid is one column wide, so each row_of gives a row of one cell.
    EXPECT_EQ(row_of(other, 0), Row{"t:这是另一个工作表"});
    EXPECT_EQ(row_of(other, 1), Row{"n:1"});
}

// The 1904 fixture must report its epoch through date_system, while its cells are still compared
// as plain serial numbers; which day a serial means is known only from date_system.
TEST(XlsxWorkbook, DateSystem1904)
{
    TempDir dir;
    const Workbook book(dir.fixture("calc-1904.xlsx"));
    EXPECT_EQ(book.date_system(), DateSystem::d1904);
    const Sheet sheet = book.sheet("替换信息");
    EXPECT_EQ(row_of(sheet, 2), (Row{"t:李四", "n:12.5", "d:1", "d:42855.3369097222"}));
}

// Inline and rich-text cells must read as t just as shared strings do, and the 3 by 8 grid is what
// the cells present give.
TEST(XlsxWorkbook, ExcelJsInlineRichTextAndNoDimension)
{
    TempDir dir;
    const Sheet sheet = Workbook(dir.fixture("exceljs-inline-rich.xlsx")).sheet("替换信息");
    EXPECT_EQ(sheet.rows(), 3u);
    EXPECT_EQ(sheet.columns(), 8u);
    EXPECT_EQ(row_of(sheet, 0), (Row{"t:哦名称哦", "t:哦金额哦", "t:哦日期哦", "t:哦说明哦", "t:哦精确数哦",
                                     "t:哦布尔哦", "t:哦公式哦", "t:哦错误哦"}));
    // 0.30000000000000004 is the double nearest 0.1 + 0.2; every digit must survive, so nothing
    // rounds the number to fewer significant digits on the way.
    EXPECT_EQ(row_of(sheet, 1), (Row{"t:张三", "n:3000", "d:45366", "t:合同金额为三千元", "n:0.30000000000000004",
                                     "b:1", "n:6000", "e:42"}));
    // D3 keeps its leading and trailing spaces and its line break; any trimming of text would
    // break this expectation.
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
    // cell(2, 10) is K3; 0.00001 must come out in exponent form, as "1e-05".
    EXPECT_EQ(show(sheet.cell(2, 10)), "n:1e-05");
}

TEST(XlsxWorkbook, SheetJsIsoDatesAndPlainStrings)
{
    TempDir dir;
    const Sheet sheet = Workbook(dir.fixture("sheetjs-str-dates.xlsx")).sheet("替换信息");
    // The expected time is built with the same arithmetic: 52200 seconds past midnight is 14:30, a
    // fraction of 0.6041666..., the same instant calc-types holds in D2.
    EXPECT_EQ(row_of(sheet, 1), (Row{"t:张三", "n:3000", "d:45366", "d:" + shortest(45366 + 52200 / 86400.0), "b:1"}));
    // 29109 seconds are 8:05:09, so 44317 plus 29109 / 86400 gives 44317.33690972..., the value
    // calc-types holds in D3.
    EXPECT_EQ(row_of(sheet, 2), (Row{"t:李四", "n:12.5", "d:44317", "d:" + shortest(44317 + 29109 / 86400.0), "b:0"}));
}

TEST(XlsxWorkbook, MergedRangesDoNotExtendTheGrid)
{
    TempDir dir;
    const Sheet sheet = Workbook(dir.fixture("calc-merged.xlsx")).sheet("替换信息");
    EXPECT_EQ(sheet.rows(), 4u);
    EXPECT_EQ(sheet.columns(), 3u);
    // Cells that lie under a merge but hold no value of their own read as "-"; the merged value is
    // not copied across, and the grid stays 4 by 3.
    EXPECT_EQ(row_of(sheet, 1), (Row{"t:张三", "t:北京市海淀区", "-"}));
    EXPECT_EQ(row_of(sheet, 3), (Row{"-", "t:广州", "t:有"}));
}

TEST(XlsxFailures, Packages)
{
    TempDir dir;
    // This path is never created, so opening it must fail with a message that names it.
    const std::string missing = dir.file("没有这个文件.xlsx");

    const std::string text_file = dir.file("text.xlsx");
    // Plain comma-separated text under an .xlsx name is not a zip package at all.
    std::ofstream(text_file) << "name,amount\n张三,3000\n";

    const std::string old_binary = dir.file("old.xlsx");
    {
        // Opened in binary mode so that the zero and high bytes reach the file unchanged; 500 zero
        // bytes follow the 12-byte head.
        std::ofstream out(old_binary, std::ios::binary);
        const unsigned char head[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0};
        out.write(reinterpret_cast<const char*>(head), sizeof head);
        out << std::string(500, '\0');
    }

    const std::string no_workbook = dir.file("other.xlsx");
    // A valid zip that lacks xl/workbook.xml; the message must name the missing part.
    write_package(no_workbook, Package{{"readme.txt", "hello"}});

    const std::string binary_workbook = dir.file("binary.xlsx");
    // Here the relationships point the main document at xl/workbook.bin, which the message must
    // name as .xlsb.
    write_package(binary_workbook,
                  Package{{"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                                          "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.bin\"/>"
                                          "</Relationships>"},
                          {"xl/workbook.bin", "binary"}});

    // The row element is left open inside sheetData, so the sheet part is not well-formed XML.
    Package broken_parts = workbook_package({{"替换信息", "<worksheet><sheetData><row></sheetData></worksheet>"}});
    const std::string broken_sheet = dir.file("broken-sheet.xlsx");
    write_package(broken_sheet, broken_parts);

    const std::string cut_sheet = dir.file("cut-sheet.xlsx");
    // Cut off inside its first row.
    const std::string whole_sheet = worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // The 20 characters from "<row" end at `<c r="A1"`, so the part stops inside the start tag of
    // A1.
    write_package(cut_sheet, workbook_package({{"替换信息", whole_sheet.substr(0, whole_sheet.find("<row") + 20)}}));
    const std::string broken_row = dir.file("broken-row.xlsx");
    // `<v>` is closed by the cell's end tag, and the message must also give the byte offset
    // ("字节处").
    write_package(broken_row, single_sheet("<row r=\"1\"><c r=\"A1\"><v>1</c></row>"));
    Package unclosed_root = single_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // An element after the root has closed leaves the document with a second, unclosed top
    // element.
    unclosed_root["xl/worksheets/sheet1.xml"] += "<extra>";
    const std::string broken_outline = dir.file("broken-outline.xlsx");
    write_package(broken_outline, unclosed_root);

    Package without_sheet = single_sheet("");
    // The workbook still lists the sheet, but the part it points to is gone.
    without_sheet.erase("xl/worksheets/sheet1.xml");
    const std::string missing_sheet_part = dir.file("missing-part.xlsx");
    write_package(missing_sheet_part, without_sheet);

    // A1 refers to shared string 0, so reading the sheet also parses the strings part, whose `<t>`
    // is never closed.
    Package bad_strings = single_sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<si><t>x</si>");
    const std::string broken_strings = dir.file("broken-strings.xlsx");
    write_package(broken_strings, bad_strings);

    Package bad_workbook = single_sheet("");
    // workbook.xml stops in the middle of a sheet tag, so even the list of sheets cannot be read.
    bad_workbook["xl/workbook.xml"] = "<workbook><sheets><sheet name=\"a\"";
    const std::string broken_workbook = dir.file("broken-workbook.xlsx");
    write_package(broken_workbook, bad_workbook);

    // Every part listed must appear in the message, in any order, so a case checks only the words
    // that matter to it, mostly the reason and the path.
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
        // The sheet is read as well as the workbook opened, so failures that appear only when a
        // sheet part is parsed are reached too; package-level failures stop earlier, in the
        // constructor.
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
    // The name is matched exactly: the trailing space is not trimmed, and the message lists the
    // existing sheets in workbook order and ends with the path.
    EXPECT_EQ(failure_of([&] { book.sheet("替换信息 "); }),
              "工作簿中没有名为“替换信息 ”的工作表（现有的工作表：“Sheet2”、“替换信息”）。请把要读取的工作表改名为“替换信息 ”：" +
                  path);
    // Matching is case-sensitive, so "sheet2" does not find "Sheet2".
    EXPECT_CONTAINS(failure_of([&] { book.sheet("sheet2"); }), "没有名为“sheet2”的工作表");
}

TEST(XlsxFailures, WindowsStyleNamesInsideThePackageSayHowToRepairIt)
{
    TempDir dir;
    const std::string path = dir.file("反斜杠.xlsx");
    Package parts;
    // Every '/' in each part name becomes '\\', while the contents stay as single_sheet made them.
    for (const auto& [own_name, content] : single_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")) {
        std::string name = own_name;
        for (char& c : name)
            if (c == '/')
                c = '\\';
        parts[name] = content;
    }
    write_package(path, parts);
    // Constructing the workbook alone must fail here, before any sheet is asked for, and the whole
    // message must match.
    EXPECT_EQ(failure_of([&] { Workbook{path}; }),
              "文件无法读取：包中各部件的名称用的是 Windows 式的反斜杠（如 xl\\workbook.xml），这是写出它的程序的错误。"
              "请在 Excel 或 WPS 中打开它并重新保存后再选择：" +
                  path);
}

} // namespace
