// Date serials of a workbook: broken down into calendar fields, made from them, and read from
// the ISO dates of date cells.

#include "office/failure.h"
#include "office/xlsx_dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using vandrel::office::date_value;
using vandrel::office::DateSystem;
using vandrel::office::parse_iso_date;
using vandrel::office::serial_to_date_fields;

constexpr auto d1900 = DateSystem::d1900;
constexpr auto d1904 = DateSystem::d1904;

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
    for (const auto& c : cases) {
        const date_value got = serial_to_date_fields(c.serial, c.system);
        EXPECT_EQ(got, c.expected) << c.serial << " system " << static_cast<int>(c.system) << " gave " << got.year
                                   << '-' << got.month << '-' << got.day << ' ' << got.hour << ':' << got.minute
                                   << ':' << got.second;
    }
}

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
    for (const auto& c : cases) {
        try {
            serial_to_date_fields(c.serial, c.system);
            ADD_FAILURE() << c.serial << " was not refused";
        } catch (const vandrel::Failure& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.serial << ": " << e.what();
        }
    }
}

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

TEST(ParseIsoDate, DatesTimesAndZones)
{
    struct Case {
        const char* text;
        DateSystem system;
        double serial;
    } cases[] = {
        {"2024-03-15", d1900, 45366},
        {"2024-03-15", d1904, 43904},
        {"1900-03-01", d1900, 61},
        // One above the 1900 system's count, which has a 29 February 1900 before it.
        {"1900-02-28", d1900, 60},
        {"1904-01-01", d1904, 0},
        {"1904-01-02", d1904, 1},
        // Before day 0: negative, refused only when the serial is broken down.
        {"1903-12-31", d1904, -1},
        {"0001-01-01", d1900, -693593},
        {"2000-02-29", d1900, 36585},
        {"2024-02-29", d1900, 45351},
        {"2100-02-28", d1900, 73109},
        {"2100-03-01", d1904, 71648},
        {"9999-12-31", d1900, 2958465},
        {"2024-03-15T14:30:00", d1900, 45366 + 52200 / 86400.0},
        {"2024-03-15t14:30", d1900, 45366 + 52200 / 86400.0},
        {"2024-03-15 14:30:00", d1904, 43904 + 52200 / 86400.0},
        {"2024-03-15T14:30:00.5Z", d1900, 45366 + 52200.5 / 86400.0},
        {"2024-03-15T14:30:00,5z", d1900, 45366 + 52200.5 / 86400.0},
        // The zone is ignored: the text is the time the sheet shows.
        {"2024-03-15T14:30:00+08", d1900, 45366 + 52200 / 86400.0},
        {"2024-03-15T14:30:00-0500", d1900, 45366 + 52200 / 86400.0},
        {"2024-03-15T14:30:00+08:00", d1900, 45366 + 52200 / 86400.0},
        {"2024-03-15T", d1900, 45366},
        // A time of day alone is the same in both systems.
        {"14:30:00", d1900, 52200 / 86400.0},
        {"T14:30", d1904, 52200 / 86400.0},
        {"00:00", d1900, 0},
        {"23:59:59", d1900, 86399 / 86400.0},
    };
    for (const auto& c : cases) {
        const std::optional<double> serial = parse_iso_date(c.text, c.system);
        ASSERT_TRUE(serial) << c.text;
        EXPECT_EQ(*serial, c.serial) << c.text << " system " << static_cast<int>(c.system);
    }
}

TEST(ParseIsoDate, TextsThatAreNoDate)
{
    for (const char* text : {
             "", "T", "2023-02-29", "1900-02-29", "2100-02-29", "2024-04-31", "2024-06-31", "2024-13-01",
             "2024-00-10", "2024-01-00", "2024-01-32", "2024-3-15", "2024/03/15", "15.03.2024", "24:00",
             "14:60", "14:30:60", "14", "14:3", "14:30:00.", "2024-03-15T14", "2024-03-15X14:30",
             "2024-03-15T14:30:00UTC", "2024-03-15T14:30:00+8", "2024-03-15T14:30:00+08:000",
             "2024-03-15T14:30:00+0800Z", " 2024-03-15",
         }) {
        for (const DateSystem system : {d1900, d1904})
            EXPECT_FALSE(parse_iso_date(text, system)) << text << " system " << static_cast<int>(system);
    }
}

} // namespace
