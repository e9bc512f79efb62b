// Date cells written in the 13 formats of the selector.

#include "batch/date_formats.h"
#include "office/failure.h"
#include "office/xlsx_dates.h"

#include <gtest/gtest.h>

namespace {

using vandrel::office::DateSystem;

// d1900 and d1904 pick the workbook's date system; one serial lands on different calendar days in
// each.
constexpr auto d1900 = DateSystem::d1900;
constexpr auto d1904 = DateSystem::d1904;

// 1 May 2021 08:05:09 and a day and month of one digit each.
constexpr double may_first = 44317.3369097222;

// The expected strings follow the order of date_format_names, one per format. may_first has a
// one-digit month and day, so the output shows which formats pad them.
TEST(FormatDateCell, EveryFormatOnOneDateTime)
{
    const char* expected[] = {
        "2021年05月01日",
        "2021年5月1日",
        "05月01日",
        "5月1日",
        "2021-05-01",
        "2021-5-1",
        "20210501",
        "05-01",
        "2021年05月01日 08:05:09",
        "2021-05-01 08:05:09",
        "08时05分09秒",
        "08时05分",
        "08:05",
    };
    // Guards the pairing by index, so a format added to or dropped from the list fails here rather
    // than being compared with the wrong string.
    ASSERT_EQ(std::size(expected), vandrel::date_format_names.size());
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(vandrel::format_date_cell(may_first, d1900, vandrel::date_format_names[i]), expected[i])
            << vandrel::date_format_names[i];
}

// The fraction 0.9899305556 of a day is 85530 seconds, 23:45:30. The 1904 system reads the same
// serial 1462 days later, which gives 2028-12-26.
TEST(FormatDateCell, TwoDigitFieldsAndTheSystemOfTheWorkbook)
{
    // 2024-12-25 23:45:30 in the 1900 system; 2028-12-26 in the 1904 one.
    const double serial = 45651.9899305556;
    EXPECT_EQ(vandrel::format_date_cell(serial, d1900, "yyyy-m-d(不加个位日期前导0)"), "2024-12-25");
    EXPECT_EQ(vandrel::format_date_cell(serial, d1904, "yyyy-m-d(不加个位日期前导0)"), "2028-12-26");
    EXPECT_EQ(vandrel::format_date_cell(serial, d1900, "yyyy-mm-dd HH:MM:SS"), "2024-12-25 23:45:30");
    // 1 May 2021 12:32, the selector's own example.
    EXPECT_EQ(vandrel::format_date_cell(44317.5222222222, d1900, "HH:MM(如12:32)"), "12:32");
    EXPECT_EQ(vandrel::format_date_cell(44317.5222222222, d1900, "yyyy年m月d日(不加个位日期前导0)"), "2021年5月1日");
}

TEST(FormatDateCell, TimeWithoutDateOnlyUnderTimeFormats)
{
    // 0.604166666666667 × 86400 = 52200 seconds, 14:30:00, with no whole day.
    const double half_past_two = 0.604166666666667;
    EXPECT_EQ(vandrel::format_date_cell(half_past_two, d1900, "HH时MM分SS秒"), "14时30分00秒");
    EXPECT_EQ(vandrel::format_date_cell(half_past_two, d1904, "HH时MM分"), "14时30分");
    EXPECT_EQ(vandrel::format_date_cell(half_past_two, d1900, "HH:MM(如12:32)"), "14:30");
    EXPECT_EQ(vandrel::format_date_cell(0, d1900, "HH时MM分SS秒"), "00时00分00秒");

    // The first ten formats show a date. Each must refuse a serial below one day and quote its own
    // name in the message.
    for (std::size_t i = 0; i < 10; ++i) {
        const std::string name(vandrel::date_format_names[i]);
        try {
            vandrel::format_date_cell(half_past_two, d1900, name);
            ADD_FAILURE() << name << " rendered a time without a date";
        } catch (const vandrel::Failure& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("只有时间、没有日期"), std::string::npos) << message;
            EXPECT_NE(message.find("“" + name + "”"), std::string::npos) << message;
            EXPECT_NE(message.find("请在“输出 日期/时间 格式选择”中选择时间格式"), std::string::npos) << message;
        }
    }
}

TEST(FormatDateCell, RefusalsComeBeforeTheFormatAndUnknownNamesFail)
{
    // -1 is negative and 30 falls before 1900-03-01 in the 1900 system, so both are refused even
    // under a time-only format.
    EXPECT_THROW(vandrel::format_date_cell(-1, d1900, "HH时MM分"), vandrel::Failure);
    EXPECT_THROW(vandrel::format_date_cell(30, d1900, "HH时MM分"), vandrel::Failure);
    try {
        vandrel::format_date_cell(may_first, d1900, "yyyy/mm/dd");
        ADD_FAILURE();
    } catch (const vandrel::Failure& e) {
        EXPECT_STREQ(e.what(), "未知的日期/时间格式“yyyy/mm/dd”");
    }
    // The parenthesised part belongs to the name.
    EXPECT_FALSE(vandrel::parse_date_format("yyyy-m-d"));
    // parse_date_format yields nothing for a name with its parenthesised part cut off.
    EXPECT_EQ(vandrel::parse_date_format("yyyy-m-d(不加个位日期前导0)"), vandrel::DateFormat::iso_date_unpadded);
}

} // namespace
