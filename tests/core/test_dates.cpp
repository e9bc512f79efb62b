/*
 * Checks the conversion between spreadsheet date serials and calendar fields in both date systems,
 * the refusal of serials that no date can be shown for, the rendering of a serial under each named
 * date format, and the shortest text form of a double. serial_to_date_fields gives the fields that
 * format_date_cell lays out, and date_to_serial goes the other way, so a round trip through both
 * must land on the same fields.
 */
#include "batch/date_formats.h"
#include "batch/number_text.h"
#include "office/failure.h"
#include "office/xlsx_dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vandrel::office::date_value;
using vandrel::office::DateSystem;
using vandrel::office::serial_to_date_fields;

constexpr auto d1900 = DateSystem::d1900;
constexpr auto d1904 = DateSystem::d1904;

// Seconds are rounded to the nearest whole one: 36585.999995 is 86399.568 seconds past midnight,
// which rounds to 86400 and carries into 1 March. 43904 is 2020-03-14 in the 1900 system and
// 2024-03-15 in the 1904 one, because the 1904 system counts from 1462 days later; that is also
// why 1462 in the 1900 system is 1904-01-01. Serial 0 gives all-zero fields, a time of day with no
// date.
TEST(SerialToDateFields, BothSystemsAndRounding)
{
    struct Case {
        double serial;
        DateSystem system;
        date_value expected;
    } cases[] = {
        {0, d1900, {0, 0, 0, 0, 0, 0}},
        {0, d1904, {0, 0, 0, 0, 0, 0}},
        // A time of day alone.
        {0.5, d1900, {0, 0, 0, 12, 0, 0}},
        {0.604166666666667, d1900, {0, 0, 0, 14, 30, 0}},
        {61, d1900, {1900, 3, 1, 0, 0, 0}},
        {44317.3369097222, d1900, {2021, 5, 1, 8, 5, 9}},
        // 17 significant digits, as ExcelJS writes them.
        {44317.336909722224, d1900, {2021, 5, 1, 8, 5, 9}},
        {45366.6041666667, d1900, {2024, 3, 15, 14, 30, 0}},
        {36585, d1900, {2000, 2, 29, 0, 0, 0}},
        {36585.9999884259, d1900, {2000, 2, 29, 23, 59, 59}},
        // Within half a second of midnight: the next day.
        {36585.999995, d1900, {2000, 3, 1, 0, 0, 0}},
        {0.9999999, d1904, {1904, 1, 2, 0, 0, 0}},
        {60.9999999, d1900, {1900, 3, 1, 0, 0, 0}},
        // The same serial four years and one day apart.
        {43904, d1900, {2020, 3, 14, 0, 0, 0}},
        {43904, d1904, {2024, 3, 15, 0, 0, 0}},
        {1, d1904, {1904, 1, 2, 0, 0, 0}},
        {1462, d1900, {1904, 1, 1, 0, 0, 0}},
        {2958465.99999, d1900, {9999, 12, 31, 23, 59, 59}},
        {2957003, d1904, {9999, 12, 31, 0, 0, 0}},
    };
    // The message spells out every field of the result, so a wrong case reads as a date and a
    // time.
    for (const auto& c : cases) {
        const date_value got = serial_to_date_fields(c.serial, c.system);
        EXPECT_EQ(got, c.expected) << c.serial << " system " << static_cast<int>(c.system) << " gave " << got.year
                                   << '-' << got.month << '-' << got.day << ' ' << got.hour << ':' << got.minute
                                   << ':' << got.second;
    }
}

// Each refusal is matched by a fragment of its message. Serials 1 to 60, and fractions of them,
// fall before 1900-03-01 in the 1900 system. 0.9999999 rounds up to day 1 and is refused with
// them. 2958465.999999 is refused because 0.999999 of a day is 86399.91 seconds, which rounds past
// 9999-12-31.
TEST(SerialToDateFields, Refusals)
{
    struct Case {
        double serial;
        DateSystem system;
        const char* reason;
    } cases[] = {
        {-1, d1900, "是负数"},
        {-0.0001, d1904, "是负数"},
        {1, d1900, "早于 1900 年 3 月 1 日"},
        {59, d1900, "早于 1900 年 3 月 1 日"},
        {60, d1900, "早于 1900 年 3 月 1 日"},
        {60.5, d1900, "早于 1900 年 3 月 1 日"},
        // Rounds up to day 1, which the 1900 system cannot show either.
        {0.9999999, d1900, "早于 1900 年 3 月 1 日"},
        {2958466, d1900, "超出 9999 年 12 月 31 日"},
        {2957004, d1904, "超出 9999 年 12 月 31 日"},
        {2958465.999999, d1900, "超出 9999 年 12 月 31 日"},
        {1e300, d1900, "超出 9999 年 12 月 31 日"},
        {std::numeric_limits<double>::infinity(), d1900, "不是有效的数值"},
        {std::nan(""), d1904, "不是有效的数值"},
    };
    // A serial that converts without throwing counts as a failure of its own.
    for (const auto& c : cases) {
        try {
            serial_to_date_fields(c.serial, c.system);
            ADD_FAILURE() << c.serial << " was not refused";
        } catch (const vandrel::Failure& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.serial << ": " << e.what();
        }
    }
}

// date_to_serial takes the time of day in seconds: 8*3600+5*60+9 is 29109, which is 08:05:09. A
// date before the 1904 system's day 0 comes back as a negative serial.
TEST(SerialToDateFields, DateToSerialRoundTrip)
{
    using vandrel::office::date_to_serial;
    EXPECT_EQ(date_to_serial(2024, 3, 15, 0, d1900), 45366);
    EXPECT_EQ(date_to_serial(1900, 3, 1, 0, d1900), 61);
    EXPECT_EQ(date_to_serial(1904, 1, 2, 0, d1904), 1);
    EXPECT_EQ(serial_to_date_fields(date_to_serial(2021, 5, 1, 8 * 3600 + 5 * 60 + 9, d1904), d1904),
              (date_value{2021, 5, 1, 8, 5, 9}));
    EXPECT_LT(date_to_serial(1903, 12, 31, 0, d1904), 0);
}

// 1 May 2021 08:05:09 and a day and month of one digit each.
constexpr double may_first = 44317.3369097222;

// Each format is applied to may_first. Its 0.3369097222 of a day is 29109 seconds, 08:05:09, and
// its month and day have one digit each, so padding shows.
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
    // Pairs the expected strings with date_format_names by index, so any change in the list's
    // length fails here first.
    ASSERT_EQ(std::size(expected), vandrel::date_format_names.size());
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(vandrel::format_date_cell(may_first, d1900, vandrel::date_format_names[i]), expected[i])
            << vandrel::date_format_names[i];
}

// The fraction 0.9899305556 of a day is 85530 seconds, 23:45:30. Read in the 1904 system, the same
// serial falls 1462 days later, on 2028-12-26.
TEST(FormatDateCell, TwoDigitFieldsAndTheSystemOfTheWorkbook)
{
    // 2024-12-25 23:45:30 in the 1900 system; 2028-12-26 in the 1904 one.
    const double serial = 45651.9899305556;
    EXPECT_EQ(vandrel::format_date_cell(serial, d1900, "yyyy-m-d(不加个位日期前导0)"), "2024-12-25");
    EXPECT_EQ(vandrel::format_date_cell(serial, d1904, "yyyy-m-d(不加个位日期前导0)"), "2028-12-26");
    EXPECT_EQ(vandrel::format_date_cell(serial, d1900, "yyyy-mm-dd HH:MM:SS"), "2024-12-25 23:45:30");
    // 1 May 2021 12:32, the selector's own example.
    EXPECT_EQ(vandrel::format_date_cell(44317.5222222222, d1900, "HH:MM(如12:32)"), "12:32");
    // 0.5222222222 of a day is 45120 seconds, which is 12:32.
    EXPECT_EQ(vandrel::format_date_cell(44317.5222222222, d1900, "yyyy年m月d日(不加个位日期前导0)"), "2021年5月1日");
}

TEST(FormatDateCell, TimeWithoutDateOnlyUnderTimeFormats)
{
    // 0.604166666666667 × 86400 = 52200 seconds, 14:30:00, with a day part of 0.
    const double half_past_two = 0.604166666666667;
    EXPECT_EQ(vandrel::format_date_cell(half_past_two, d1900, "HH时MM分SS秒"), "14时30分00秒");
    EXPECT_EQ(vandrel::format_date_cell(half_past_two, d1904, "HH时MM分"), "14时30分");
    EXPECT_EQ(vandrel::format_date_cell(half_past_two, d1900, "HH:MM(如12:32)"), "14:30");
    EXPECT_EQ(vandrel::format_date_cell(0, d1900, "HH时MM分SS秒"), "00时00分00秒");

    // Indices 0 to 9 are the formats that show a date. Each must refuse a time with no date, and
    // its message must quote the format's name.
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
    // -1 is negative and 30 lies before 1900-03-01 in the 1900 system, so both are refused even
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
    // Only the full name, with its parenthesised part, parses to a DateFormat.
    EXPECT_EQ(vandrel::parse_date_format("yyyy-m-d(不加个位日期前导0)"), vandrel::DateFormat::iso_date_unpadded);
}

// number_text gives the shortest digits that read back as the same double, and a whole value keeps
// a trailing .0. Plain notation holds from 1e-4 up to just below 1e16. Outside that range the
// exponent carries a sign and at least two digits, so 0.00001 is 1e-05 and 1e16 is 1e+16.
TEST(NumberText, ShortestRoundTripForm)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {3000, "3000.0"},
        {12.5, "12.5"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {1, "1.0"},
        {-3.25, "-3.25"},
        {0.1, "0.1"},
        {0.30000000000000004, "0.30000000000000004"},
        {1234567890.1234567, "1234567890.1234567"},
        {0.0001, "0.0001"},
        {0.000123, "0.000123"},
        {0.00001, "1e-05"},
        {-0.00001234, "-1.234e-05"},
        {1e15, "1000000000000000.0"},
        {9999999999999998, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {123456789012345680, "1.2345678901234568e+17"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    // The text itself is the failure label, so a failing case shows the expected form.
    for (const auto& c : cases)
        EXPECT_EQ(vandrel::number_text(c.value), c.text) << c.text;
}

} // namespace
