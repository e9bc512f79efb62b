/*
 * Checks how a worksheet becomes rows of key/value pairs. Row 1 gives the keys, and each later row
 * up to the last row with a value gives one replace_dict; every cell, keys included, is rendered
 * to text. Numbers render in shortest round-trip form with ".0" on whole values. Booleans render
 * as 1 or 0, error values as fixed numbers, and date-styled cells under the format read once from
 * the FakeUi; options switch to each cell's own Excel number or date code. Failures carry the
 * sheet, the cell, a reason and the workbook path.
 */
#include "batch/table_reader.h"
#include "office/failure.h"
#include "test_docx_support.h"
#include "test_xlsx_support.h"

#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace vandrel::test;
using vandrel::replace_dict;
using vandrel::getExcelData;
using vandrel::replace_dict_list;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens a row in its own order, so the comparisons also check key order, which follows each
// key's first column.
Pairs pairs(const replace_dict& row)
{
    return Pairs(row.begin(), row.end());
}

std::vector<Pairs> table(const replace_dict_list& rows)
{
    std::vector<Pairs> out;
    for (const auto& row : rows)
        out.push_back(pairs(row));
    return out;
}

// The FakeUi answers the date/time format question with format, and every read targets the sheet
// 替换信息.
std::vector<Pairs> read(const std::string& path, const std::string& format = "yyyy-mm-dd")
{
    FakeUi ui(format);
    return table(read_table_for(ui, path, "替换信息"));
}

// Follows the reason of a time-only failure. The full message is the cell part, then the reason
// ending in "。", then this text, then "：" and the path.
const char* const choose_time_format =
    "请在“输出 日期/时间 格式选择”中选择时间格式（“HH时MM分SS秒”、“HH时MM分”或“HH:MM(如12:32)”），"
    "或在 Excel 中给这个单元格填上完整的日期";

// Row 4 is absent from the file but still yields a row of empty values, because rows run up to the
// last row with a value. Date-only cells under a time format give midnight. The text "3000" stays
// as written, and 哦布尔哦 reads "1.0" in the last row because that cell holds the number 1, not a
// boolean.
TEST(GetExcelData, CalcTypesUnderATimeFormat)
{
    TempDir dir;
    const auto rows = read(dir.fixture("calc-types.xlsx"), "HH时MM分SS秒");
    const std::vector<Pairs> expected = {
        {{"哦名称哦", "张三"}, {"哦金额哦", "3000.0"}, {"哦日期哦", "00时00分00秒"}, {"哦日期时间哦", "14时30分00秒"},
         {"哦时间哦", "14时30分00秒"}, {"哦布尔哦", "1"}, {"哦公式哦", "6000.0"}, {"哦错误哦", "7"},
         {"哦备注哦", "第一行\n第二行"}},
        {{"哦名称哦", "李四"}, {"哦金额哦", "12.5"}, {"哦日期哦", "00时00分00秒"}, {"哦日期时间哦", "08时05分09秒"},
         {"哦时间哦", "08时05分09秒"}, {"哦布尔哦", "0"}, {"哦公式哦", "合计李四"}, {"哦错误哦", "42"},
         {"哦备注哦", ""}},
        // Row 4 is not stored at all and still gives a row.
        {{"哦名称哦", ""}, {"哦金额哦", ""}, {"哦日期哦", ""}, {"哦日期时间哦", ""}, {"哦时间哦", ""},
         {"哦布尔哦", ""}, {"哦公式哦", ""}, {"哦错误哦", ""}, {"哦备注哦", ""}},
        {{"哦名称哦", "王五"}, {"哦金额哦", "3000"}, {"哦日期哦", "00时00分00秒"}, {"哦日期时间哦", "23时59分59秒"},
         {"哦时间哦", ""}, {"哦布尔哦", "1.0"}, {"哦公式哦", "3012.5"}, {"哦错误哦", ""},
         {"哦备注哦", " 前后有空格 & <尖括号> \"引号\" "}},
    };
    EXPECT_EQ(rows, expected);
}

TEST(GetExcelData, ATimeWithoutDateStopsADateFormat)
{
    TempDir dir;
    const std::string path = dir.fixture("calc-types.xlsx");
    FakeUi ui("yyyy-mm-dd");
    // The time-only E2 cannot be shown under a date-only format, so the read stops, though the
    // format was still asked for exactly once.
    EXPECT_EQ(failure_of([&] { read_table_for(ui, path, "替换信息"); }),
              std::string("工作表“替换信息”的单元格 E2 无法按日期/时间输出：它只有时间、没有日期，不能按所选的格式“yyyy-mm-dd”输出。") +
                  choose_time_format + "：" + path);
    EXPECT_EQ(ui.format_reads, 1);
}

TEST(GetExcelData, FormatIsReadOnceWhateverTheNumberOfDates)
{
    TempDir dir;
    FakeUi ui("HH:MM(如12:32)");
    const auto rows = read_table_for(ui, dir.fixture("calc-types.xlsx"), "替换信息");
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(ui.format_reads, 1);
    // Every date cell uses the single answer to the format question.
    EXPECT_EQ(*rows[0].find("哦日期时间哦"), "14:30");
}

// Serials are counted from the workbook's own epoch, here the 1904 system.
TEST(GetExcelData, WorkbookDateSystemDecides)
{
    TempDir dir;
    EXPECT_EQ(read(dir.fixture("calc-1904.xlsx"), "yyyy年mm月dd日"),
              (std::vector<Pairs>{
                  {{"哦名称哦", "张三"}, {"哦金额哦", "3000.0"}, {"哦日期哦", "2024年03月15日"}, {"哦日期时间哦", "2024年03月15日"}},
                  {{"哦名称哦", "李四"}, {"哦金额哦", "12.5"}, {"哦日期哦", "1904年01月02日"}, {"哦日期时间哦", "2021年05月01日"}},
              }));
}

// Fixtures from other writers. Inline rich text reads as its plain text, a float keeps its full
// round-trip digits (0.30000000000000004), and sheetjs's dates render under the chosen format.
TEST(GetExcelData, OtherWritersFixtures)
{
    TempDir dir;
    EXPECT_EQ(read(dir.fixture("exceljs-inline-rich.xlsx"), "yyyy-mm-dd HH:MM:SS"),
              (std::vector<Pairs>{
                  {{"哦名称哦", "张三"}, {"哦金额哦", "3000.0"}, {"哦日期哦", "2024-03-15 00:00:00"},
                   {"哦说明哦", "合同金额为三千元"}, {"哦精确数哦", "0.30000000000000004"}, {"哦布尔哦", "1"},
                   {"哦公式哦", "6000.0"}, {"哦错误哦", "42"}},
                  {{"哦名称哦", "李四"}, {"哦金额哦", "12.5"}, {"哦日期哦", "2021-05-01 08:05:09"},
                   {"哦说明哦", " 第一行\n第二行 "}, {"哦精确数哦", "1234567890.1234567"}, {"哦布尔哦", "0"},
                   {"哦公式哦", "张三先生"}, {"哦错误哦", "7"}},
              }));
    EXPECT_EQ(read(dir.fixture("sheetjs-str-dates.xlsx"), "yyyy-m-d(不加个位日期前导0)"),
              (std::vector<Pairs>{
                  {{"哦名称哦", "张三"}, {"哦金额哦", "3000.0"}, {"哦日期哦", "2024-3-15"}, {"哦日期时间哦", "2024-3-15"},
                   {"哦布尔哦", "1"}},
                  {{"哦名称哦", "李四"}, {"哦金额哦", "12.5"}, {"哦日期哦", "2021-5-1"}, {"哦日期时间哦", "2021-5-1"},
                   {"哦布尔哦", "0"}},
              }));
    EXPECT_EQ(read(dir.fixture("calc-merged.xlsx")),
              (std::vector<Pairs>{
                  {{"哦名称哦", "张三"}, {"哦地址哦", "北京市海淀区"}, {"哦备注哦", ""}},
                  {{"哦名称哦", "李四"}, {"哦地址哦", "上海"}, {"哦备注哦", "无"}},
                  {{"哦名称哦", ""}, {"哦地址哦", "广州"}, {"哦备注哦", "有"}},
              }));
}

TEST(GetExcelData, DurationColumnIsADateFormat)
{
    // openpyxl's [h]:mm column holds 1.5 (36 hours): a time format, so a date cell, and 1.5
    // lies before 1 March 1900.
    TempDir dir;
    const std::string path = dir.fixture("openpyxl-custom-formats.xlsx");
    FakeUi ui("HH时MM分");
    EXPECT_CONTAINS(failure_of([&] { read_table_for(ui, path, "替换信息"); }),
                    "工作表“替换信息”的单元格 F2 无法按日期/时间输出：日期序列号 1.5 早于 1900 年 3 月 1 日");
}

// One cell below the header "k", rendered under a format.
TEST(GetExcelData, RenderingCases)
{
    struct Case {
        const char* cell;  // the A2 element
        const char* format;
        const char* text;  // the value, or the failure's reason when failing
        bool fails = false;
        bool date1904 = false;
    } cases[] = {
        {"<c r=\"A2\"><v>3000</v></c>", "yyyy-mm-dd", "3000.0"},
        {"<c r=\"A2\" t=\"str\"><v>3000</v></c>", "yyyy-mm-dd", "3000"},
        {"<c r=\"A2\" t=\"n\"><v>0.00001</v></c>", "yyyy-mm-dd", "1e-05"},
        {"<c r=\"A2\"><v>-0</v></c>", "yyyy-mm-dd", "-0.0"},
        {"<c r=\"A2\"><v>1E16</v></c>", "yyyy-mm-dd", "1e+16"},
        {"<c r=\"A2\" s=\"4\"><v>12.5</v></c>", "yyyy-mm-dd", "12.5"},
        {"<c r=\"A2\" s=\"5\"><v>1234.5</v></c>", "yyyy-mm-dd", "1234.5"},
        {"<c r=\"A2\" t=\"b\"><v>1</v></c>", "yyyy-mm-dd", "1"},
        {"<c r=\"A2\" t=\"b\"><v>0</v></c>", "yyyy-mm-dd", "0"},
        {"<c r=\"A2\" t=\"e\"><v>#NULL!</v></c>", "yyyy-mm-dd", "0"},
        {"<c r=\"A2\" t=\"e\"><v>#DIV/0!</v></c>", "yyyy-mm-dd", "7"},
        {"<c r=\"A2\" t=\"e\"><v>#VALUE!</v></c>", "yyyy-mm-dd", "15"},
        {"<c r=\"A2\" t=\"e\"><v>#REF!</v></c>", "yyyy-mm-dd", "23"},
        {"<c r=\"A2\" t=\"e\"><v>#NAME?</v></c>", "yyyy-mm-dd", "29"},
        {"<c r=\"A2\" t=\"e\"><v>#NUM!</v></c>", "yyyy-mm-dd", "36"},
        {"<c r=\"A2\" t=\"e\"><v>#N/A</v></c>", "yyyy-mm-dd", "42"},
        // A date style shows whatever the selector asks for, time included.
        {"<c r=\"A2\" s=\"1\"><v>44317.3369097222</v></c>", "yyyy-mm-dd HH:MM:SS", "2021-05-01 08:05:09"},
        {"<c r=\"A2\" s=\"3\"><v>44317.3369097222</v></c>", "m月d日(不加个位日期前导0)", "5月1日"},
        {"<c r=\"A2\" s=\"3\"><v>36585.999995</v></c>", "yyyy-mm-dd HH:MM:SS", "2000-03-01 00:00:00"},
        {"<c r=\"A2\" s=\"1\"><v>43904</v></c>", "yyyy-mm-dd", "2020-03-14"},
        {"<c r=\"A2\" s=\"1\"><v>43904</v></c>", "yyyy-mm-dd", "2024-03-15", false, true},
        {"<c r=\"A2\" t=\"d\"><v>2021-05-01T08:05:09Z</v></c>", "yyyymmdd", "20210501"},
        {"<c r=\"A2\" t=\"d\"><v>2021-05-01T08:05:09Z</v></c>", "yyyymmdd", "20210501", false, true},
        {"<c r=\"A2\" s=\"2\"><v>0.5</v></c>", "HH时MM分", "12时00分"},
        {"<c r=\"A2\" s=\"2\"><v>0.5</v></c>", "HH:MM(如12:32)", "12:00", false, true},
        {"<c r=\"A2\" s=\"2\"><v>0.5</v></c>", "mm-dd", "它只有时间、没有日期，不能按所选的格式“mm-dd”输出", true},
        {"<c r=\"A2\" t=\"d\"><v>14:30:00</v></c>", "yyyy年mm月dd日 HH:MM:SS", "它只有时间、没有日期", true},
        {"<c r=\"A2\" s=\"1\"><v>-1</v></c>", "HH时MM分", "日期序列号 -1 是负数", true},
        {"<c r=\"A2\" s=\"1\"><v>30</v></c>", "yyyy-mm-dd", "日期序列号 30 早于 1900 年 3 月 1 日", true},
        {"<c r=\"A2\" s=\"1\"><v>30</v></c>", "yyyy-mm-dd", "1904-01-31", false, true},
        {"<c r=\"A2\" s=\"1\"><v>3000000</v></c>", "yyyy-mm-dd", "日期序列号 3000000 超出 9999 年 12 月 31 日", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("case.xlsx");
        // Going by the results, single_sheet's styles make s="1" and s="3" dates, s="2" a time,
        // and s="4" and s="5" non-date numbers. The last argument passes the case's date1904 flag.
        write_package(path, single_sheet(std::string("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>k</t></is></c></row>"
                                                     "<row r=\"2\">") + c.cell + "</row>",
                                         "", c.date1904));
        // A failure is checked by containment of its cell part and reason, since the message goes
        // on with more text.
        if (c.fails) {
            EXPECT_CONTAINS(failure_of([&] { read(path, c.format); }),
                            std::string("工作表“替换信息”的单元格 A2 无法按日期/时间输出：") + c.text);
        } else {
            std::vector<Pairs> rows;
            EXPECT_NO_THROW(rows = read(path, c.format)) << c.cell;
            EXPECT_EQ(rows, (std::vector<Pairs>{{{"k", c.text}}})) << c.cell << " under " << c.format;
        }
    }
}

// Writes rows_xml as the only sheet of a fresh package and reads it under format; the temporary
// folder lives until the read has returned.
std::vector<Pairs> read_rows(std::string_view rows_xml, const std::string& format = "yyyy-mm-dd")
{
    TempDir dir;
    const std::string path = dir.file("grid.xlsx");
    write_package(path, single_sheet(rows_xml));
    return read(path, format);
}

// An inline-string cell; the text goes into the XML exactly as given.
std::string text_cell(std::string_view ref, std::string_view text)
{
    return "<c r=\"" + std::string(ref) + "\" t=\"inlineStr\"><is><t>" + std::string(text) + "</t></is></c>";
}

TEST(GetExcelData, GridRules)
{
    // Only a header, and no cells at all: no rows.
    EXPECT_EQ(read_rows("<row r=\"1\">" + text_cell("A1", "哦名称哦") + "</row>"), std::vector<Pairs>{});
    EXPECT_EQ(read_rows(""), std::vector<Pairs>{});

    // An empty first row: every key is "", and the last column's value stays.
    EXPECT_EQ(read_rows("<row r=\"2\">" + text_cell("A2", "a") + text_cell("B2", "b") + "</row><row r=\"3\">" +
                        text_cell("A3", "c") + "</row>"),
              (std::vector<Pairs>{{{"", "b"}}, {{"", ""}}}));

    // B1 is empty inside the grid, and row 2 reaches past the header to D: both give the key
    // "", at B's place, with D's value.
    EXPECT_EQ(read_rows("<row r=\"1\">" + text_cell("A1", "哦名称哦") + text_cell("C1", "哦金额哦") +
                        "</row><row r=\"2\">" + text_cell("A2", "张三") + text_cell("B2", "b") + text_cell("C2", "c") +
                        text_cell("D2", "d") + "</row>"),
              (std::vector<Pairs>{{{"哦名称哦", "张三"}, {"", "d"}, {"哦金额哦", "c"}}}));

    // Blank rows between and after data rows are kept, up to the last row with a value.
    EXPECT_EQ(read_rows("<row r=\"1\">" + text_cell("A1", "k") + "</row><row r=\"2\">" + text_cell("A2", "x") +
                        "</row><row r=\"3\"><c r=\"A3\" s=\"1\"/></row><row r=\"5\">" + text_cell("A5", "y") + "</row>"),
              (std::vector<Pairs>{{{"k", "x"}}, {{"k", ""}}, {{"k", ""}}, {{"k", "y"}}}));

    // Keys are rendered cells too.
    EXPECT_EQ(read_rows("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" s=\"1\"><v>44317</v></c>"
                        "<c r=\"C1\" t=\"b\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>",
                        "yyyy年m月d日(不加个位日期前导0)"),
              (std::vector<Pairs>{{{"1.0", "2.0"}, {"2021年5月1日", ""}, {"1", ""}}}));
}

// A repeated key stays at its first column and takes the value of its last column. In row 2, 哦金额哦
// sits at B, D and E, so it gets E2's 3.
TEST(GetExcelData, DuplicateKeysFirstPlaceLastValue)
{
    EXPECT_EQ(read_rows("<row r=\"1\">" + text_cell("A1", "哦名称哦") + text_cell("B1", "哦金额哦") +
                        text_cell("C1", "哦日期哦") + text_cell("D1", "哦金额哦") + text_cell("E1", "哦金额哦") +
                        "</row><row r=\"2\">" + text_cell("A2", "张三") + text_cell("B2", "1") + text_cell("C2", "c") +
                        text_cell("D2", "2") + text_cell("E2", "3") + "</row><row r=\"3\">" + text_cell("B3", "4") +
                        text_cell("D3", "5") + "</row>"),
              (std::vector<Pairs>{
                  {{"哦名称哦", "张三"}, {"哦金额哦", "3"}, {"哦日期哦", "c"}},
                  // The last column wins even when it is empty.
                  {{"哦名称哦", ""}, {"哦金额哦", ""}, {"哦日期哦", ""}},
              }));
    // A number and a text that render alike are one key.
    EXPECT_EQ(read_rows("<row r=\"1\"><c r=\"A1\"><v>1</v></c>" + text_cell("B1", "1.0") + "</row><row r=\"2\">" +
                        text_cell("A2", "a") + text_cell("B2", "b") + "</row>"),
              (std::vector<Pairs>{{{"1.0", "b"}}}));
}

// Writes a workbook with libxlsxwriter. A datetime with year 0 is a time alone, stored under
// hh:mm. The date-styled B2 shows only its time under HH:MM. The money format is not a date
// format, so D2 reads as a plain number, and the formulas read their cached results.
TEST(GetExcelData, WorkbookWrittenByLibxlsxwriter)
{
    TempDir dir;
    const std::string path = dir.file("libxlsxwriter.xlsx");
    {
        lxw_workbook* book = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "替换信息");
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "yyyy\"年\"m\"月\"d\"日\"");
        lxw_format* time = workbook_add_format(book);
        format_set_num_format(time, "hh:mm");
        lxw_format* money = workbook_add_format(book);
        format_set_num_format(money, "#,##0.00\"元\"");
        const char* keys[] = {"哦名称哦", "哦日期哦", "哦时间哦", "哦金额哦", "哦合计哦", "哦称呼哦", "哦布尔哦"};
        for (lxw_col_t c = 0; c < std::size(keys); ++c)
            worksheet_write_string(sheet, 0, c, keys[c], nullptr);

        worksheet_write_string(sheet, 1, 0, "张三", nullptr);
        lxw_datetime may_first = {2021, 5, 1, 8, 5, 9};
        worksheet_write_datetime(sheet, 1, 1, &may_first, date);
        lxw_datetime half_past_two = {0, 0, 0, 14, 30, 0};
        worksheet_write_datetime(sheet, 1, 2, &half_past_two, time);
        worksheet_write_number(sheet, 1, 3, 3000, money);
        worksheet_write_formula_num(sheet, 1, 4, "=D2*2", nullptr, 6000);
        worksheet_write_formula_str(sheet, 1, 5, "=A2&\"先生\"", nullptr, "张三先生");
        worksheet_write_boolean(sheet, 1, 6, 1, nullptr);
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    EXPECT_EQ(read(path, "HH:MM(如12:32)"),
              (std::vector<Pairs>{{{"哦名称哦", "张三"}, {"哦日期哦", "08:05"}, {"哦时间哦", "14:30"},
                                   {"哦金额哦", "3000.0"}, {"哦合计哦", "6000.0"}, {"哦称呼哦", "张三先生"},
                                   {"哦布尔哦", "1"}}}));
    // C2 holds only a time, which the date-only format cannot show.
    EXPECT_CONTAINS(failure_of([&] { read(path, "yyyy-mm-dd"); }), "单元格 C2 无法按日期/时间输出");
}

// Failures from opening the workbook reach the caller. A missing sheet is reported with the names
// of the sheets that exist, a Word document is reported as not being a workbook, and a missing
// file is reported as such.
TEST(GetExcelData, FailuresOfTheWorkbookPassThrough)
{
    TempDir dir;
    const std::string book = dir.fixture("calc-types.xlsx");
    FakeUi ui;
    EXPECT_CONTAINS(failure_of([&] { read_table_for(ui, book, "Sheet1"); }),
                    "工作簿中没有名为“Sheet1”的工作表（现有的工作表：“Sheet2”、“替换信息”）");
    EXPECT_CONTAINS(failure_of([&] { read_table_for(ui, dir.fixture("not-a-workbook.xlsx"), "替换信息"); }),
                    "而是 Word 文档");
    EXPECT_CONTAINS(failure_of([&] { read_table_for(ui, dir.file("无.xlsx"), "替换信息"); }), "文件不存在");
}

TEST(GetExcelData, StrayFarCellIsRefusedBeforeAllocating)
{
    // One value at the sheet's last cell would ask for 17 billion cells.
    const std::string message = failure_of([] {
        read_rows("<row r=\"1\">" + text_cell("A1", "k") + "</row><row r=\"1048576\">" +
                  text_cell("XFD1048576", "x") + "</row>");
    });
    // The message gives the farthest cell with a value and the grid size it implies.
    EXPECT_CONTAINS(message, "工作表“替换信息”的表格太大：有值的单元格一直延伸到 XFD1048576（1048576 行 × 16384 列）");
}

TEST(GetExcelData, ExcelNumberFormatsWhenAsked)
{
    // Numbers as Excel shows them; dates, booleans, errors and texts as without the option. F5
    // is the number 1 under Calc's boolean format.
    TempDir dir;
    FakeUi ui("HH时MM分SS秒");
    // The fourth argument turns on Excel's number formats. General numbers lose the ".0" (3000,
    // 6000), and the number 1 under Calc's boolean format reads TRUE.
    const auto rows = table(read_table_for(ui, dir.fixture("calc-types.xlsx"), "替换信息", true));
    EXPECT_EQ(ui.format_reads, 1);
    const std::vector<Pairs> expected = {
        {{"哦名称哦", "张三"}, {"哦金额哦", "3000"}, {"哦日期哦", "00时00分00秒"}, {"哦日期时间哦", "14时30分00秒"},
         {"哦时间哦", "14时30分00秒"}, {"哦布尔哦", "1"}, {"哦公式哦", "6000"}, {"哦错误哦", "7"},
         {"哦备注哦", "第一行\n第二行"}},
        {{"哦名称哦", "李四"}, {"哦金额哦", "12.5"}, {"哦日期哦", "00时00分00秒"}, {"哦日期时间哦", "08时05分09秒"},
         {"哦时间哦", "08时05分09秒"}, {"哦布尔哦", "0"}, {"哦公式哦", "合计李四"}, {"哦错误哦", "42"},
         {"哦备注哦", ""}},
        {{"哦名称哦", ""}, {"哦金额哦", ""}, {"哦日期哦", ""}, {"哦日期时间哦", ""}, {"哦时间哦", ""},
         {"哦布尔哦", ""}, {"哦公式哦", ""}, {"哦错误哦", ""}, {"哦备注哦", ""}},
        {{"哦名称哦", "王五"}, {"哦金额哦", "3000"}, {"哦日期哦", "00时00分00秒"}, {"哦日期时间哦", "23时59分59秒"},
         {"哦时间哦", ""}, {"哦布尔哦", "TRUE"}, {"哦公式哦", "3012.5"}, {"哦错误哦", ""},
         {"哦备注哦", " 前后有空格 & <尖括号> \"引号\" "}},
    };
    EXPECT_EQ(rows, expected);

    // Keys too; a style's code, declared or built in; a cell without a style is General.
    const std::string path = dir.file("formats.xlsx");
    write_package(path, single_sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c>" + text_cell("B1", "哦天数哦") +
                                     text_cell("C1", "哦金额哦") + text_cell("D1", "哦日期哦") +
                                     "</row><row r=\"2\"><c r=\"A2\"><v>123456789012</v></c><c r=\"B2\" s=\"4\"><v>12.5</v></c>"
                                     "<c r=\"C2\" s=\"5\"><v>-1234.5</v></c><c r=\"D2\" s=\"1\"><v>44317</v></c></row>"));
    FakeUi dates("yyyy-mm-dd");
    // The 12-digit 123456789012 under General reads 1.23457E+11, the styled numbers show their
    // codes' decimals and suffix, and the key 1 reads "1".
    EXPECT_EQ(table(read_table_for(dates, path, "替换信息", true)),
              (std::vector<Pairs>{{{"1", "1.23457E+11"}, {"哦天数哦", "12.50d"}, {"哦金额哦", "-1234.50"}, {"哦日期哦", "2021-05-01"}}}));
    // Without the option the same cells read as in the default rendering.
    EXPECT_EQ(table(read_table_for(dates, path, "替换信息")),
              (std::vector<Pairs>{{{"1.0", "123456789012.0"}, {"哦天数哦", "12.5"}, {"哦金额哦", "-1234.5"}, {"哦日期哦", "2021-05-01"}}}));
}

// calc-chinese-formats.xlsx read with Excel's date formats: each date cell as Excel shows it under
// its own code, whatever the chosen format; a time of day alone, which no chosen date format
// renders, is a text too; number cells stay as they are, but for the codes only Excel in Chinese
// reads as dates.
TEST(GetExcelData, ExcelDateFormatsFollowEachCellsCode)
{
    TempDir dir;
    const std::string path = dir.fixture("calc-chinese-formats.xlsx");
    vandrel::Options options;
    options.excel_date_formats = true;
    std::map<std::string, std::vector<std::string>> shown;
    for (const replace_dict& row : getExcelData(path, "替换信息", "HH:MM(如12:32)", options))
        shown[*row.find("格式")].push_back(*row.find("哦值哦"));
    const std::map<std::string, std::vector<std::string>> expected_some = {
        {"yyyy\"年\"m\"月\"d\"日\"", {"2021年5月1日"}},
        {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", {"二〇二一年五月一日", "二〇二一年十二月二十一日"}},
        {"[DBNum1][$-804]m\"月\"d\"日\"", {"五月一日"}},
        {"[$-804]aaaa", {"星期六"}},
        {"h:mm AM/PM", {"2:05 PM"}},
        {"[h]:mm:ss", {"26:03:04"}},
        {"h:mm", {"12:32"}},
        {"[$-F800]dddd, mmmm dd, yyyy", {"2021年5月1日"}},
        {"[DBNum1][$-804]General", {"12345.0", "10005.0", "15.0", "0.0", "-5.0", "123.45"}},
    };
    for (const auto& [code, texts] : expected_some)
        EXPECT_EQ(shown[code], texts) << code;

    // Without the option the chosen format decides, and the elapsed 26 hours (serial 1.08, a day
    // before 1 March 1900) stop the read; with it, the chosen name is not even looked at.
    EXPECT_NE(failure_of([&] { getExcelData(path, "替换信息", "yyyy-mm-dd"); }).find("早于 1900 年 3 月 1 日"),
              std::string::npos);
    EXPECT_NO_THROW(getExcelData(path, "替换信息", "不是格式名", options));
    // With both options set, a DBNum2 General number renders in Chinese capital numerals,
    // beginning with 壹.
    options.excel_number_formats = true;
    for (const replace_dict& row : getExcelData(path, "替换信息", "", options))
        if (*row.find("格式") == "[DBNum2][$-804]General") {
            EXPECT_TRUE(row.find("哦值哦")->starts_with("壹")) << *row.find("哦值哦");
        }
}

// A date Excel shows as #### stops the read under Excel's formats too, naming the cell.
TEST(GetExcelData, ExcelDateFormatsRefuseWhatExcelShowsAsHashes)
{
    TempDir dir;
    const std::string path = dir.file("负日期.xlsx");
    write_formatted_workbook(path, "哦日期哦", -3, "yyyy-mm-dd");
    vandrel::Options options;
    options.excel_date_formats = true;
    EXPECT_EQ(failure_of([&] { getExcelData(path, "替换信息", "", options); }),
              "工作表“替换信息”的单元格 A2 无法按日期/时间输出：日期序列号 -3 是负数，不能换算成日期：" + path);
}

} // namespace
