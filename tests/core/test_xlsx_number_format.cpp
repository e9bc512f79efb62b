// Number format codes applied to numbers, as Excel shows them.

#include "office/xlsx_dates.h"
#include "office/xlsx_number_format.h"
#include "office/xlsx_styles.h"
#include "office/xlsx_workbook.h"
#include "test_temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vandrel::office::builtin_format_code;
using vandrel::office::general_number_text;
using vandrel::office::NumberFormat;

struct Case {
    const char* code;
    double value;
    std::string text;
};

void expect_cases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(NumberFormat(c.code).format(c.value), c.text) << "code " << c.code << ", value " << c.value;
}

TEST(XlsxNumberFormat, General)
{
    struct {
        double value;
        const char* text;
    } const cases[] = {
        {3000, "3000"},
        {0, "0"},
        {-0.0, "0"},
        {12.5, "12.5"},
        {0.1 + 0.2, "0.3"},
        {-1234.5678, "-1234.5678"},
        // Eleven characters, the point among them and the minus sign not.
        {12345678901, "12345678901"},
        {-12345678901, "-12345678901"},
        {123456789012, "1.23457E+11"},
        {99999999999.6, "1E+11"},
        {1234567890.12345, "1234567890"},
        {12345.6789012345, "12345.6789"},
        {1.0 / 3, "0.333333333"},
        {-2.0 / 3, "-0.666666667"},
        {1e15, "1E+15"},
        {1.2345678901234567e20, "1.23457E+20"},
        {1e100, "1E+100"},
        {1.23456789e100, "1.2346E+100"},
        {0.000123456789, "0.000123457"},
        // Small numbers stay positional while that shows as many digits as E would.
        {1e-7, "0.0000001"},
        {1e-9, "0.000000001"},
        {1.5e-9, "1.5E-09"},
        {1.23456789e-5, "1.23457E-05"},
        {1e-10, "1E-10"},
        {5e-324, "4.9407E-324"},
        {1.7976931348623157e308, "1.7977E+308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(general_number_text(c.value), c.text) << c.value;
        EXPECT_EQ(NumberFormat("General").format(c.value), c.text) << c.value;
        EXPECT_EQ(NumberFormat().format(c.value), c.text) << c.value;
    }
}

TEST(XlsxNumberFormat, DigitsDecimalsAndGrouping)
{
    expect_cases({
        {"0", 1234.5678, "1235"},
        {"0", 0.5, "1"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        // Excel keeps the sign of a negative that rounds to zero (Calc drops it).
        {"0", -0.4, "-0"},
        {"0.00", -0.001, "-0.00"},
        {"0.00", 1234.5678, "1234.57"},
        // Rounding is done on the 15 significant digits Excel keeps, so 1.005 is 1.005.
        {"0.00", 1.005, "1.01"},
        {"0.00", 2.675, "2.68"},
        {"0.00", 99999.995, "100000.00"},
        {"0.00", 0.1 + 0.2, "0.30"},
        {"0", 1.2345678901234567e20, "123456789012346000000"},
        {"#,##0", 1234567.891, "1,234,568"},
        {"#,##0", 0, "0"},
        {"#,##0", 999.5, "1,000"},
        {"#,##0.00", -1234567.891, "-1,234,567.89"},
        {"#,###", 0, ""},
        {"0,000", 5, "0,005"},
        {"000,000.00", 1234.5678, "001,234.57"},
        {"00000", 42, "00042"},
        {"000-0000", 1234567, "123-4567"},
        {"000-0000", 123456789012, "12345678-9012"},
        {"## ##0", 1234, "1 234"},
        {"#", 0, ""},
        {"#", -0.4, "-"},
        {".000", 5, "5.000"},
        {".000", 0.5, ".500"},
        // A point with no digits after it stays, as in Excel (Calc leaves it out).
        {"0.##", 5, "5."},
        {"#.##", 0, "."},
        {"#.##", 0.5, ".5"},
        {"0.0#", 5, "5.0"},
        {"0.0??", 0.5, "0.5  "},
        {"???.???", 1.005, "  1.005"},
        {"???.???", 0, "   .   "},
        {"0.000000000000000000", 0.1, "0.100000000000000000"},
    });
}

TEST(XlsxNumberFormat, PercentScalingAndScientific)
{
    expect_cases({
        {"0%", 0.125, "13%"},
        {"0.0%", -0.001, "-0.1%"},
        {"0.00%", 1, "100.00%"},
        // Each % multiplies by 100 (Calc multiplies once).
        {"0%%", 5, "50000%%"},
        {"0.00\\%", 5, "5.00%"},
        {"\"%\"0", 5, "%5"},
        {"0%", 1e308, "1" + std::string(310, '0') + "%"},
        {"#,##0,", 1234567, "1,235"},
        {"#,##0,", -0.5, "-0"},
        {"#,##0.0,,\"M\"", 123456789, "123.5M"},
        {"0.0,,", 5, "0.0"},
        {"#,", 1234, "1"},
        // A comma before the point scales too (Calc shows such a code as General).
        {"0,.0", 1234.5678, "1.2"},
        {"0.00E+00", 1234.5678, "1.23E+03"},
        {"0.00E+00", -0.5, "-5.00E-01"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", 99999.995, "1.00E+05"},
        {"0.00E+00", 1e100, "1.00E+100"},
        {"0.0E-0", 1234.5678, "1.2E3"},
        {"0.0E-0", 0.05, "5.0E-2"},
        {"0E+0", 12.5, "1E+1"},
        {"##0.0E+0", 0.5, "500.0E-3"},
        {"##0.0E+0", 12345, "12.3E+3"},
        {"##0.0E+0", 1e100, "10.0E+99"},
        {"00.00E+00", 12345678901, "01.23E+10"},
        {"#0.0E+00", 1234.5678, "12.3E+02"},
        {"0.00E+00;(0.00E+00)", -1234.5678, "(1.23E+03)"},
    });
}

TEST(XlsxNumberFormat, TextCurrencyAndPadding)
{
    expect_cases({
        {"\"¥\"#,##0.00", 1234.5, "¥1,234.50"},
        // The sign of a one-section code comes first, before its text.
        {"\"¥\"#,##0.00", -1234.5, "-¥1,234.50"},
        {"0.00\"元\"", 12.5, "12.50元"},
        {"\\¥0.00", -3, "-¥3.00"},
        {"[$¥-804]#,##0.00", 1234.5, "¥1,234.50"},
        {"[$-409]0.00", 1.5, "1.50"},
        {"[$USD] 0", 7, "USD 7"},
        {"\"合计：\"0.00", 12, "合计：12.00"},
        {"0 \"度\"", 30, "30 度"},
        {"\"a\"\"b\"0", 5, "ab5"},
        {"$#,##0", -1234, "-$1,234"},
        {"-0.00", -1, "--1.00"},
        // _ leaves the room of one character, * fills nothing outside a cell.
        {"#,##0.00_);(#,##0.00)", 1234.5, "1,234.50 "},
        {"#,##0.00_);(#,##0.00)", -1234.5, "(1,234.50)"},
        {"_-* #,##0.00_-", -5, "- 5.00 "},
        {"* #,##0", 1234, "1,234"},
        {"0.0*-", 5, "5.0"},
        {"\\\"0\\\"", 5, "\"5\""},
        {"\"unclosed 0", 5, "unclosed 0"},
        {"\"TRUE\";\"TRUE\";\"FALSE\"", 0, "FALSE"},
        // A code with no digits still shows the sign of a negative (Calc leaves it out).
        {"\"x\"", -5, "-x"},
        // A pure locale tag writes nothing, a currency before its locale is written.
        {"[$-zh-CN]0.0", 12, "12.0"},
        {"[$-804]#,##0", 12345, "12,345"},
        {"[$¥-zh-CN]0", 5, "¥5"},
        {"[$-x-sysdate]0", 5, "5"},
    });
}

// Excel's Chinese numerals. Calc shows the same where it has a Chinese locale tag, but for the
// differences named: Calc leaves the digits without a tag (Excel in Chinese does not), writes 一十
// for 十 at the head of a number, 兆 for 万亿, "．" or "点" for the point, 负 or "－" for some
// minus signs, and [DBNum3] as full-width digits without units.
TEST(XlsxNumberFormat, ChineseNumerals)
{
    expect_cases({
        {"[DBNum1]General", 12345, "一万二千三百四十五"},
        {"[DBNum1][$-804]General", 12000, "一万二千"},
        {"[DBNum1][$-804]General", 10005, "一万〇五"},
        {"[DBNum1][$-804]General", 1010, "一千〇一十"},
        {"[DBNum1][$-804]General", 100500, "十万〇五百"},
        {"[DBNum1][$-804]General", 10, "十"},
        {"[DBNum1][$-804]General", 15, "十五"},
        {"[DBNum1][$-804]General", 110, "一百一十"},
        {"[DBNum1][$-804]General", 20, "二十"},
        {"[DBNum1][$-804]General", 0, "〇"},
        {"[DBNum1][$-804]General", -5, "-五"},
        {"[DBNum1][$-804]General", 123.45, "一百二十三.四五"},
        {"[DBNum1][$-804]General", 100000000, "一亿"},
        {"[DBNum1][$-804]General", 100010000, "一亿〇一万"},
        {"[DBNum1][$-804]General", 1e12, "一万亿"},
        {"[DBNum1][$-804]General", 1000100000000, "一万〇一亿"},
        {"[DBNum1][$-804]General", 12345678901, "一百二十三亿四千五百六十七万八千九百〇一"},
        {"[DBNum2][$-804]General", 12345, "壹万贰仟叁佰肆拾伍"},
        {"[DBNum2][$-804]General", 12000, "壹万贰仟"},
        {"[DBNum2][$-804]General", 10005, "壹万零伍"},
        {"[DBNum2][$-804]General", 10, "壹拾"},
        {"[DBNum2][$-804]General", 100500, "壹拾万零伍佰"},
        {"[DBNum2][$-804]General", 0, "零"},
        {"[DBNum2][$-804]General", 0.5, "零.伍"},
        {"[DBNum2]General", -1234.5, "-壹仟贰佰叁拾肆.伍"},
        {"[DBNum3][$-804]General", 12345, "１万２千３百４十５"},
        {"[DBNum3][$-804]General", 15, "十５"},
        {"[DBNum3][$-804]General", 10005, "１万０５"},
        // The digits of a code: the whole part with units, the decimals one by one, literal
        // text and grouping as they are.
        {"[DBNum1][$-804]0.00", 12345, "一万二千三百四十五.〇〇"},
        {"[DBNum2][$-804]0.00\"元\"", 12.5, "壹拾贰.伍零元"},
        {"[DBNum2][$-804]#,##0", 1234567, "壹佰贰拾叁万肆仟伍佰陆拾柒"},
        {"[DBNum2][$-804]\"人民币\"#,##0.00\"元\"", 3000, "人民币叁仟.零零元"},
        {"[DBNum1][$-804]000", 7, "七"},
        {"[DBNum1]#", 0, ""},
        {"[DBNum1]0;[DBNum2]0", -3, "叁"},
        {"[DBNum1]0;\"负\"0", -3, "负3"},
        // Fractions and scientific numbers keep their digits, as in Calc.
        {"[DBNum1]0.0E+00", 12345, "1.2E+04"},
        {"[DBNum2]# ?/?", 1.25, "1 1/4"},
    });
}

TEST(XlsxNumberFormat, NumeralsAndTags)
{
    using vandrel::office::chinese_digits;
    using vandrel::office::chinese_locale_tag;
    using vandrel::office::chinese_number;
    using vandrel::office::currency_tag;
    using vandrel::office::Numerals;
    using vandrel::office::numerals_tag;
    EXPECT_EQ(numerals_tag("DBNum1"), Numerals::dbnum1);
    EXPECT_EQ(numerals_tag("dbnum3"), Numerals::dbnum3);
    for (const char* other : {"DBNum4", "DBNum", "Red", "$-804", "NatNum1"})
        EXPECT_EQ(numerals_tag(other), Numerals::digits) << other;
    EXPECT_EQ(currency_tag("$¥-804"), "¥");
    EXPECT_EQ(currency_tag("$-804"), "");
    EXPECT_EQ(currency_tag("$USD"), "USD");
    for (const char* chinese : {"$-804", "$-404", "$-C04", "$-1004", "$-zh-CN", "$¥-zh-TW", "$-2010804"})
        EXPECT_TRUE(chinese_locale_tag(chinese)) << chinese;
    for (const char* other : {"$-409", "$-411", "$-F800", "$¥", "DBNum1", "$-x-sysdate", "$-en-US"})
        EXPECT_FALSE(chinese_locale_tag(other)) << other;
    EXPECT_EQ(chinese_digits("2021-05", Numerals::dbnum1), "二〇二一-〇五");
    EXPECT_EQ(chinese_digits("2021", Numerals::dbnum2), "贰零贰壹");
    EXPECT_EQ(chinese_digits("2021", Numerals::digits), "2021");
    EXPECT_EQ(chinese_number("", Numerals::dbnum1), "");
    EXPECT_EQ(chinese_number("000", Numerals::dbnum2), "零");
    EXPECT_EQ(chinese_number("0012", Numerals::dbnum1), "十二");
    EXPECT_EQ(chinese_number("10000000000000000", Numerals::dbnum1), "一亿亿");
    EXPECT_EQ(chinese_number("12", Numerals::digits), "12");
}

TEST(XlsxNumberFormat, SectionsColoursAndConditions)
{
    expect_cases({
        {"[Red]0.00", -3.25, "-3.25"},
        // The negative section writes its own sign, if any.
        {"0.00;[Red]0.00", -3.25, "3.25"},
        {"0.00;-0.00;\"零\"", 0, "零"},
        {"0.00;-0.00;\"零\"", -0.001, "-0.00"},
        {"0;(0);\"-\"", -0.4, "(0)"},
        {"0.00;;", -5, ""},
        {"0.00;;", 0, ""},
        {";;;", 5, ""},
        {"[Blue]#,##0;[Red]-#,##0;[Green]0", -1234, "-1,234"},
        {"General;-General", -12.5, "-12.5"},
        {"\"¥\"General", -12.5, "-¥12.5"},
        // The text section is not for numbers; a code of a text section alone shows General.
        {"0.00;-0.00;0;\"文本\"@", 0, "0"},
        {"0.00;@", -2, "-2.00"},
        {"@", 3000, "3000"},
        // Conditions choose the section; the first keeps the sign unless it is for negatives,
        // the others write their own (as Calc does).
        {"[<100]0.0;#,##0", -1234.5678, "-1234.6"},
        {"[<100]0.0;#,##0", 1234.5678, "1,235"},
        {"[>=1000]#,##0,\"K\";0", 1234.5678, "1K"},
        {"[>=1000]#,##0,\"K\";0", -1234.5678, "1235"},
        {"[<0]\"负\"0;[>0]\"正\"0;\"零\"", -5, "负5"},
        {"[<0]\"负\"0;[>0]\"正\"0;\"零\"", 0, "零"},
        {"[<=-10]0;0.0", -0.5, "0.5"},
        {"[<=-10]0;0.0", -12, "-12"},
        {"[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", 2000000, "2.0M"},
        {"[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0", 123456.789, "123.5K"},
        {"[=0]\"零\";0.00", 0, "零"},
        {"[<>0]0.0;\"零\"", 0, "零"},
        // Zero fails [>0] and takes the second section (Calc takes the first: "正0").
        {"[>0]\"正\"0;\"其他\"0.0", 0, "其他0.0"},
        // No section takes the number: General.
        {"[<100]0.0", 150, "150"},
        {"[>100]0;[<-100]0.0", -5, "5"},
        {"[<=9999999]###-####;(###) ###-####", 1234567, "123-4567"},
        {"[<=9999999]###-####;(###) ###-####", 12345678901, "(1234) 567-8901"},
    });
}

TEST(XlsxNumberFormat, Fractions)
{
    expect_cases({
        {"# ?/?", 1234.5678, "1234 4/7"},
        {"# ?/?", -1234.5678, "-1234 4/7"},
        {"# ?/?", 0.5, " 1/2"},
        {"# ?/?", 0, "0    "},
        {"# ?/?", 1.005, "1    "},
        {"# ?/?", 0.999, "1    "},
        {"# ?/?", 999999.9, "999999 8/9"},
        {"# ?/?", 123456789012, "123456789012    "},
        {"# ?\?/??", 1234.5678, "1234 46/81"},
        {"# ?\?/??", 0.5, "  1/2 "},
        {"# ?\?/??", 2.675, "2 27/40"},
        {"?/8", 1234.5678, "9877/8"},
        {"?/8", 0, "0/8"},
        {"0 ?/4", 0.5, "0 2/4"},
        {"0 ?/4", 1.005, "1   "},
        {"#/10", 0.5, "5/10"},
        {"?/??", 5, "5/1 "},
        {"?/??", 123456.789, "11111111/90"},
        {"# ?/?;(# ?/?)", -5, "(5    )"},
        {"# ??\?/???", 3.14159265358979, "3  16/113"},
        // Calc drops the space before a fraction whose whole part shows nothing: "1/2".
        {"# #/#", 0.5, " 1/2"},
    });
}

TEST(XlsxNumberFormat, WhateverTheCodeSomeTextComesOut)
{
    const std::string long_code = "0" + std::string(300, '0');
    EXPECT_EQ(NumberFormat(long_code).format(12.5), "12.5");
    EXPECT_EQ(NumberFormat("").format(12.5), "12.5");
    for (const char* code : {"[", "[<", "[<abc]0", "\\", "_", "*", "0.0.0", "E+", "0E+", "/", "0/", "?/?/?", "?/8", "# ?/8", "0.0E+0/8",
                             "#,##0,,,,,,,,,,,,,,,,,,,,,,,,", ",", ";;;;;;", "\"", "0\"", "[h]0", "0[Red]", "\xff\xfe", "0\\\xe4"}) {
        const NumberFormat format(code);
        for (double value : {0.0, -0.0, 1.0, -1.5, 1e308, -1e308, 5e-324, 123456789.123456789})
            EXPECT_NO_THROW(format.format(value)) << code;
    }
}

TEST(XlsxNumberFormat, BuiltinIds)
{
    struct {
        int id;
        const char* code;
    } const cases[] = {
        {0, "General"}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"},
        {5, "\"¥\"#,##0;\"¥\"\\-#,##0"}, {8, "\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00"},
        {9, "0%"}, {10, "0.00%"}, {11, "0.00E+00"}, {12, "# ?/?"}, {13, "# ?\?/??"},
        {37, "#,##0 ;(#,##0)"}, {40, "#,##0.00;[Red](#,##0.00)"},
        {44, "_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ "},
        {48, "##0.0E+0"}, {49, "@"},
        // Dates and ids with no code of their own.
        {14, "General"}, {23, "General"}, {164, "General"}, {-1, "General"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(builtin_format_code(c.id), c.code) << c.id;

    // The zh-CN currency codes as they show.
    expect_cases({
        {builtin_format_code(7).data(), -1234.5, "¥-1,234.50"},
        {builtin_format_code(5).data(), 1234.5, "¥1,235"},
        {builtin_format_code(42).data(), -1234.5, " ¥-1,235 "},
        {builtin_format_code(43).data(), 0, " -   "},
        {builtin_format_code(44).data(), 1234.5, " ¥1,234.50 "},
        {builtin_format_code(38).data(), -5, "(5)"},
    });
}

// The oracle: LibreOffice Calc's csv export "as shown" writes each cell as Calc shows it under
// its number format. Every number cell of a fixture must read as Calc shows it, but where Excel
// shows it otherwise: those places are named below, and Excel's display is the one followed.

using Grid = std::vector<std::vector<std::string>>;

Grid parse_csv(const std::string& text)
{
    Grid rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    if (!rows.back().empty() || !field.empty())
        rows.back().push_back(std::move(field));
    else
        rows.pop_back();
    return rows;
}

// The sheet 替换信息 of workbook as Calc shows it: one soffice run, with a profile of its own.
// Sheet -1 writes every sheet, each to <name>-<sheet>.csv.
Grid calc_shows(const vandrel::test::TempDir& dir, const std::string& workbook)
{
    const std::string folder = vandrel::office::path_text(dir.path());
    const std::string command = "cd '" + folder + "' && timeout 300 soffice -env:UserInstallation=file://" + folder +
                                "/.lo-profile --headless --convert-to "
                                "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1' "
                                "--outdir csv '" + workbook + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::string stem = std::filesystem::path(workbook).stem().string();
    std::ifstream in(dir.path() / "csv" / (stem + "-替换信息.csv"), std::ios::binary);
    EXPECT_TRUE(in) << "Calc wrote no csv for " << workbook;
    std::stringstream text;
    text << in.rdbuf();
    return parse_csv(text.str());
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Calc's text turned into Excel's, with the name of each difference that applies in why; ours
// is the text this project gives, which decides only whether the section was given the sign.
std::string as_excel_shows(const std::string& code, double value, std::string calc, const std::string& ours,
                           std::string& why)
{
    const auto named = [&](const char* name) { why += why.empty() ? name : std::string("; ") + name; };
    // Calc shows General with up to 15 significant digits (and a number under @ with as many),
    // Excel's General with 11 characters.
    if (code == "General" || code == "@" || code == "General;-General" || code == "\"¥\"General") {
        const std::size_t first = calc.find_first_of("0123456789");
        std::size_t end = first;
        while (end < calc.size() && (is_digit(calc[end]) || calc[end] == '.' || calc[end] == 'E' || calc[end] == '+' ||
                                     calc[end] == '-'))
            ++end;
        const std::string excel = calc.substr(0, first) + general_number_text(std::fabs(value)) + calc.substr(end);
        if (excel != calc) {
            named("General: 11 characters in Excel");
            calc = excel;
        }
    }
    // 0.## shows 5 as "5." in Excel; Calc leaves the point out when no decimal shows.
    if (code.find(".#") != std::string::npos && calc.find('.') == std::string::npos && calc != "#FMT") {
        const std::size_t last = calc.find_last_of("0123456789");
        calc.insert(last == std::string::npos ? calc.size() : last + 1, ".");
        named("a point with no decimals stays in Excel");
    }
    // A negative that rounds to zero keeps its sign in Excel, in a section that is given the
    // sign; Calc drops it. (Sections that write their own sign show the same in both.) A
    // fraction's denominator does not count.
    if (value < 0 && calc.substr(0, calc.find('/')).find_first_of("123456789") == std::string::npos &&
        ours == "-" + calc) {
        calc.insert(0, "-");
        named("minus zero kept in Excel");
    }
    // Calc gives up on a fraction whose whole part is this large; Excel writes the digits.
    if (calc == "#FMT") {
        named("#FMT in Calc");
        calc = NumberFormat(code).format(value);
    }
    // The built-in ids 39 and 40 as ECMA-376 lists them have no _) after the positive section;
    // Calc's own table has it, and so a space at the end.
    if ((code == "#,##0.00;(#,##0.00)" || code == "#,##0.00;[Red](#,##0.00)") && calc.ends_with(' ')) {
        calc.pop_back();
        named("built-in 39 and 40 as ECMA-376 lists them");
    }
    // Half a tenth under #/10: Excel rounds the numerator up, as it rounds everywhere; Calc down.
    if (code == "#/10" && value == 0.05) {
        EXPECT_EQ(calc, "0/10");
        named("a numerator halfway between two");
        calc = "1/10";
    }
    // Calc takes 1.005 times 100 in binary (100.49999...), Excel rounds its 15 digits (100.5).
    if (code == "0%" && value == 1.005) {
        EXPECT_EQ(calc, "100%");
        named("rounding after % in Calc");
        calc = "101%";
    }
    return calc;
}

// Every number cell of the fixture's sheet 替换信息 against Calc's text; the differences
// named are listed when a cell fails.
void expect_as_calc_shows(const std::string& fixture)
{
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice (LibreOffice Calc) is not installed: the number formats were not compared with "
                        "Calc's display; scripts/install-deps installs libreoffice-calc-nogui";
    vandrel::test::TempDir dir;
    const std::string workbook = dir.fixture(fixture);
    const Grid calc = calc_shows(dir, workbook);
    const vandrel::office::Workbook book(workbook);
    const vandrel::office::Sheet sheet = book.sheet("替换信息");
    std::vector<NumberFormat> formats;
    for (const std::string& code : sheet.format_codes())
        formats.emplace_back(code);
    ASSERT_GE(calc.size(), sheet.rows()) << fixture;
    for (std::size_t r = 0; r < sheet.rows(); ++r) {
        for (std::size_t c = 0; c < sheet.columns(); ++c) {
            const vandrel::office::Cell cell = sheet.cell(r, c);
            if (cell.type != vandrel::office::CellType::number)
                continue;
            ASSERT_LT(c, calc[r].size()) << fixture << " " << vandrel::office::cell_name(r, c);
            const std::string& code = sheet.format_codes()[cell.format];
            std::string why;
            const std::string ours = formats[cell.format].format(cell.number);
            EXPECT_EQ(ours, as_excel_shows(code, cell.number, calc[r][c], ours, why))
                << fixture << " " << vandrel::office::cell_name(r, c) << ": code " << code << ", value " << cell.number
                << ", Calc shows \"" << calc[r][c] << "\"" << (why.empty() ? "" : ", differences: " + why);
        }
    }
}

TEST(XlsxNumberFormat, AsCalcShowsEveryFormatOfTheTable)
{
    expect_as_calc_shows("openpyxl-number-formats.xlsx");
}

TEST(XlsxNumberFormat, AsCalcShowsOpenpyxlsCustomFormats)
{
    expect_as_calc_shows("openpyxl-custom-formats.xlsx");
}

TEST(XlsxNumberFormat, AsCalcShowsItsOwnWorkbook)
{
    expect_as_calc_shows("calc-types.xlsx");
}

// calc-chinese-formats.xlsx (tests/data/make_chinese_formats.py) holds one case per row, its
// code in column A and its value in column B, the codes as Calc saved them. Each row: the text
// Excel in Chinese shows, and where Calc shows another, Calc's text and why.
TEST(XlsxNumberFormat, AsCalcShowsTheChineseFormats)
{
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice (LibreOffice Calc) is not installed; scripts/install-deps installs libreoffice-calc-nogui";
    struct Row {
        const char* code;
        const char* excel;
        const char* calc = nullptr;
        const char* why = nullptr;
    };
    const char* const head_ten = "Calc writes 一十 at the head of a number, Excel 十";
    const char* const point = "Calc writes the point as ．or 点, Excel as .";
    const Row rows[] = {
        {"[DBNum1][$-804]General", "一万二千三百四十五"},
        {"[DBNum1][$-804]General", "一万〇五"},
        {"[DBNum1][$-804]General", "十五", "一十五", head_ten},
        {"[DBNum1][$-804]General", "〇"},
        {"[DBNum1][$-804]General", "-五"},
        {"[DBNum1][$-804]General", "一百二十三.四五", "一百二十三．四五", point},
        {"[DBNum2][$-804]General", "壹万贰仟叁佰肆拾伍"},
        {"[DBNum2][$-804]General", "壹万贰仟"},
        {"[DBNum2][$-804]General", "壹万零伍"},
        {"[DBNum2][$-804]General", "壹拾万零伍佰"},
        {"[DBNum2][$-804]General", "壹万亿", "壹兆", "Calc writes 兆 for 万亿"},
        {"[DBNum2][$-804]0.00\\元", "壹拾贰.伍零元", "壹拾贰点伍零元", point},
        {"[$-20000804]General", "１万２千３百４十５", "１２３４５", "Calc writes [DBNum3] as full-width digits without units"},
        // Excel in Chinese writes numerals without a locale tag; Calc saves this one for en-US.
        {"[$-1000409]General", "12"},
        {"[$-804]0.00", "3000.00"},
        {"[$¥-804]#,##0.00", "¥1,234.50"},
        // Calc does not read [$-zh-CN], a tag Excel writes, and saves the cell as General.
        {"General", "12"},
        {"yyyy\\年m\\月d\\日", "2021年5月1日"},
        {"[$-1E000804]yyyy\\年m\\月d\\日", "二〇二一年五月一日"},
        {"[$-1E000804]yyyy\\年m\\月d\\日", "二〇二一年十二月二十一日"},
        {"[$-1E000804]m\\月d\\日", "五月一日"},
        {"[$-1F000804]yyyy\\年m\\月d\\日", "贰零贰壹年伍月壹日"},
        {"[$-804]AAAA", "星期六"},
        {"[$-804]AAA", "六"},
        {"AAAA", "星期六", "Shabbat", "Calc reads aaaa without a Chinese locale tag otherwise"},
        {"dddd", "Saturday"},
        {"mmmm", "May"},
        {"[$-804]mmmm", "五月"},
        {"[$-804]dddd", "星期六"},
        {nullptr, nullptr},
        {"h:mm\\ AM/PM", "2:05 PM"},
        {"[$-804]AM/PM\\ h:mm", "下午 2:05"},
        {"m/d/yy", "5/1/21"},
        {"yyyy\\-mm\\-dd\\ hh:mm", "2021-05-01 14:05"},
        {"yyyy/m/d;@", "2021/5/1"},
        {"[h]:mm:ss", "26:03:04"},
        {"[mm]:ss", "60:05"},
        {"mm:ss.0", "03:04.3"},
        {"h:mm", "12:32"},
        {"[$-F800]dddd\", \"mmmm\\ dd\", \"yyyy", "2021年5月1日", "Saturday, May 1, 2021",
         "[$-F800] is the system's long date, 2021年5月1日 in Chinese Windows; Calc reads the code itself"},
    };
    vandrel::test::TempDir dir;
    const std::string workbook = dir.fixture("calc-chinese-formats.xlsx");
    const Grid calc = calc_shows(dir, workbook);
    const vandrel::office::Workbook book(workbook);
    const vandrel::office::Sheet sheet = book.sheet("替换信息");
    ASSERT_EQ(sheet.rows(), std::size(rows) + 1);
    ASSERT_GE(calc.size(), sheet.rows());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const vandrel::office::Cell cell = sheet.cell(i + 1, 1);
        if (!row.code) {
            // 上午/下午h"时"mm"分": Calc does not know 上午/下午 and saves the cell as a number
            // in General (Excel shows 下午2时05分, as DateTimeFormat's own test has it).
            EXPECT_EQ(cell.type, vandrel::office::CellType::number);
            continue;
        }
        // aaaa is a date only to Excel in Chinese.
        const bool date = cell.type == vandrel::office::CellType::date ||
                          vandrel::office::is_date_format_code(sheet.format_codes()[cell.format], true);
        const std::string& code = cell.type == vandrel::office::CellType::date ? sheet.date_codes()[cell.format]
                                                                                : sheet.format_codes()[cell.format];
        EXPECT_EQ(code, row.code) << "row " << i + 2;
        const std::string ours = date ? vandrel::office::DateTimeFormat(code).format(cell.number, book.date_system())
                                      : NumberFormat(code).format(cell.number);
        EXPECT_EQ(ours, row.excel) << "row " << i + 2 << ", code " << code;
        EXPECT_EQ(calc[i + 1][1], row.calc ? row.calc : row.excel)
            << "row " << i + 2 << ", code " << code << (row.why ? std::string(", named: ") + row.why : std::string());
    }
}

} // namespace
