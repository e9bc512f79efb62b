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

// Checks the conversions between workbook date serials and calendar dates in both the 1900 and
// 1904 systems: breaking a serial into fields with rounding to the nearest second, building a
// serial from a date and seconds of day, and parsing ISO text into a serial. It then checks that
// DateTimeFormat renders serials through Excel-style format codes, including Chinese numerals,
// weekday and AM/PM markers, elapsed-time brackets and built-in format ids. Each test walks a
// table of cases and reports the input with each mismatch, so one bad case does not hide the
// others. The d1900 and d1904 shorthands are used throughout.
constexpr auto d1900 = DateSystem::d1900;
constexpr auto d1904 = DateSystem::d1904;

// Serials map to fields with the fraction rounded to the nearest whole second. For example,
// 0.604166666666667 × 86400 = 52200 s, which is 14:30:00. Serial 0 gives all-zero fields in both
// systems. Serial 1462 in the 1900 system lands on 1904-01-01, the 1904 system's day 0.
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
    // The message prints the system as an int and the fields one by one, since date_value is only
    // compared whole.
    for (const auto& c : cases) {
        const date_value got = serial_to_date_fields(c.serial, c.system);
        EXPECT_EQ(got, c.expected) << c.serial << " system " << static_cast<int>(c.system) << " gave " << got.year
                                   << '-' << got.month << '-' << got.day << ' ' << got.hour << ':' << got.minute
                                   << ':' << got.second;
    }
}

// Each refusal must throw vandrel::Failure whose message contains the listed reason as a
// substring. In the 1900 system, anything whose rounding stays below day 61 is refused, while
// 60.9999999 in the test above rounds up to 61 and passes. At the top, 2958465.999999 rounds to
// 2958466 and is refused. By contrast, 2958465.99999 is 86399.136 s into the day and shows
// 23:59:59.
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
        // ADD_FAILURE records the miss and moves on to the next case. An exception of another type
        // is not caught and ends the test as an error.
        try {
            serial_to_date_fields(c.serial, c.system);
            ADD_FAILURE() << c.serial << " was not refused";
        } catch (const vandrel::Failure& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.serial << ": " << e.what();
        }
    }
}

// date_to_serial takes the time of day as seconds, here 8*3600+5*60+9 = 29109, and the round trip
// through the 1904 system restores 08:05:09. It does not refuse dates before day 0: 1903-12-31 in
// the 1904 system comes back negative.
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

// Dates, optional times after T, t or a space, fractional seconds with . or , and an optional zone
// all parse. For example, 14:30 is 52200/86400 of a day. A zone such as +08 or -0500 changes
// nothing. Dates far outside the range that serial_to_date_fields accepts still parse: 0001-01-01
// gives -693593.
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
        // ASSERT_TRUE leaves the test at the first text that fails to parse, so the dereference
        // below is never reached on an empty optional.
        ASSERT_TRUE(serial) << c.text;
        // The comparison is exact, so the expected serials are written with the same arithmetic,
        // such as 45366 + 52200 / 86400.0.
        EXPECT_EQ(*serial, c.serial) << c.text << " system " << static_cast<int>(c.system);
    }
}

// Parsing returns an empty optional for a range of bad inputs. These include impossible calendar
// days (29 February outside leap years, even 1900, the 31st of a 30-day month, month 13, day 0)
// and hour 24 or minute or second 60. Single-digit fields, other separators, an hour without
// minutes, a trailing point, unknown zone forms and leading whitespace are refused too.
TEST(ParseIsoDate, TextsThatAreNoDate)
{
    for (const char* text : {
             "", "T", "2023-02-29", "1900-02-29", "2100-02-29", "2024-04-31", "2024-06-31", "2024-13-01",
             "2024-00-10", "2024-01-00", "2024-01-32", "2024-3-15", "2024/03/15", "15.03.2024", "24:00",
             "14:60", "14:30:60", "14", "14:3", "14:30:00.", "2024-03-15T14", "2024-03-15X14:30",
             "2024-03-15T14:30:00UTC", "2024-03-15T14:30:00+8", "2024-03-15T14:30:00+08:000",
             "2024-03-15T14:30:00+0800Z", " 2024-03-15",
         }) {
        // Every text must be refused under both systems.
        for (const DateSystem system : {d1900, d1904})
            EXPECT_FALSE(parse_iso_date(text, system)) << text << " system " << static_cast<int>(system);
    }
}

// Date and time format codes as Excel in Chinese shows them. Where Calc's display differs the
// calc-chinese-formats.xlsx test below names it.
namespace datetime_codes {

using vandrel::office::builtin_date_format_code;
using vandrel::office::date_to_serial;
using vandrel::office::DateTimeFormat;

// Builds a 1900-system serial from calendar parts. Hours and minutes become seconds of day, and
// second may be fractional so cases can test rounding such as 59.6 s.
double at(int year, int month, int day, int hour = 0, int minute = 0, double second = 0)
{
    return date_to_serial(year, month, day, hour * 3600.0 + minute * 60.0 + second, d1900);
}

// Codes are rendered against fixed serials: may_day is Saturday 2021-05-01 14:05:09 and winter is
// Tuesday 2021-12-21 08:30. Bracketed fields such as [h] count elapsed units instead of wrapping.
// At 23:59:59.6, the 0.6 s rounds up so that both the time and the date roll over to the next day.
TEST(DateTimeFormat, CodesAsExcelShowsThem)
{
    const double may_day = at(2021, 5, 1, 14, 5, 9);
    const double winter = at(2021, 12, 21, 8, 30);
    struct {
        const char* code;
        double serial;
        const char* text;
    } const cases[] = {
        {"yyyy\"年\"m\"月\"d\"日\"", may_day, "2021年5月1日"},
        {"yyyy\"年\"mm\"月\"dd\"日\"", may_day, "2021年05月01日"},
        {"yyyy年m月d日", may_day, "2021年5月1日"},
        {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", may_day, "二〇二一年五月一日"},
        {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", winter, "二〇二一年十二月二十一日"},
        {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", at(2000, 10, 10), "二〇〇〇年十月十日"},
        {"[DBNum1][$-804]m\"月\"d\"日\"", may_day, "五月一日"},
        {"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", winter, "贰零贰壹年壹拾贰月贰拾壹日"},
        {"[DBNum3][$-804]m\"月\"d\"日\"", winter, "十２月２十１日"},
        // As Calc saves [DBNum1] and [DBNum2] of a date.
        {"[$-1E000804]yyyy\\年m\\月d\\日", may_day, "二〇二一年五月一日"},
        {"[$-1F000804]m\\月d\\日", may_day, "伍月壹日"},
        {"[DBNum1][$-804]h\"时\"mm\"分\"", may_day, "十四时五分"},
        {"aaaa", may_day, "星期六"},
        {"aaa", may_day, "六"},
        {"AAAA", winter, "星期二"},
        {"yyyy\"年\"m\"月\"d\"日\" aaaa", may_day, "2021年5月1日 星期六"},
        {"dddd", may_day, "Saturday"},
        {"ddd", may_day, "Sat"},
        {"[$-804]dddd", may_day, "星期六"},
        {"[$-804]ddd", may_day, "周六"},
        {"mmmm", may_day, "May"},
        {"mmm", winter, "Dec"},
        {"mmmmm", may_day, "M"},
        {"[$-804]mmmm", winter, "十二月"},
        {"[$-804]mmm", winter, "12月"},
        {"d-mmm-yy", may_day, "1-May-21"},
        {"上午/下午h\"时\"mm\"分\"", may_day, "下午2时05分"},
        {"上午/下午h\"时\"mm\"分\"", winter, "上午8时30分"},
        {"上午/下午h\"时\"mm\"分\"", at(2021, 5, 1, 0, 5), "上午12时05分"},
        {"h:mm AM/PM", may_day, "2:05 PM"},
        {"hh:mm am/pm", winter, "08:30 am"},
        {"A/P h", may_day, "P 2"},
        {"[$-804]AM/PM h:mm", may_day, "下午 2:05"},
        {"m/d/yy", may_day, "5/1/21"},
        {"yyyy-mm-dd hh:mm", may_day, "2021-05-01 14:05"},
        {"yyyy/m/d;@", may_day, "2021/5/1"},
        {"hh:mm:ss", at(2021, 5, 1, 23, 59, 59.6), "00:00:00"},
        {"yyyy-mm-dd", at(2021, 5, 1, 23, 59, 59.6), "2021-05-02"},
        // Minutes are not rounded up by the seconds they do not show.
        {"h:mm", at(2021, 5, 1, 12, 32, 45), "12:32"},
        {"m", may_day, "5"},
        {"h:m", may_day, "14:5"},
        {"m:ss", may_day, "5:09"},
        {"[h]:mm:ss", 1 + (2 * 3600 + 3 * 60 + 4) / 86400.0, "26:03:04"},
        {"[mm]:ss", (3600 + 5) / 86400.0, "60:05"},
        {"[ss]", 0.5, "43200"},
        {"mm:ss.0", (3 * 60 + 4.25) / 86400.0, "03:04.3"},
        {"ss.000", 1.5 / 86400.0, "01.500"},
        {"h:mm", 0.5222222222222222, "12:32"},
        {"e\"年\"", may_day, "2021年"},
        {"yy", at(2009, 1, 1), "09"},
        {"\"第\"d\"天\"", may_day, "第1天"},
        {"[Red]yyyy\\-m\\-d", may_day, "2021-5-1"},
        {"[$-F800]dddd, mmmm dd, yyyy", may_day, "2021年5月1日"},
        {"[$-F400]h:mm:ss AM/PM", may_day, "14:05:09"},
        // Day 0 and the 29 February 1900 that the 1900 system counts, as Excel shows them.
        {"yyyy/m/d h:mm", 0.5, "1900/1/0 12:00"},
        {"yyyy/m/d aaa", 60, "1900/2/29 三"},
        {"yyyy/m/d aaa", 1, "1900/1/1 日"},
        {"yyyy/m/d aaa", 61, "1900/3/1 四"},
    };
    // Every table case formats in the 1900 system. The two checks after the loop cover the 1904
    // system, where day 0 is 1904-01-01 and serials are 1462 lower for the same date.
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeFormat(c.code).format(c.serial, d1900), c.text) << c.code << " " << c.serial;
    EXPECT_EQ(DateTimeFormat("yyyy/m/d aaa").format(0, d1904), "1904/1/1 五");
    EXPECT_EQ(DateTimeFormat("yyyy/m/d").format(at(2021, 5, 1) - 1462, d1904), "2021/5/1");
}

// Serials that cannot be shown as a date (negative, past 9999-12-31, infinite or NaN) make format
// throw Failure, while 2958465 itself is accepted. Malformed or truncated codes, including a lone
// lead byte of a multi-byte character, must still produce text without throwing.
TEST(DateTimeFormat, ExcelsHashesAreRefusals)
{
    for (const double serial : {-1.0, 1e7, 2958466.0, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_THROW(DateTimeFormat("yyyy-mm-dd").format(serial, d1900), vandrel::Failure) << serial;
    EXPECT_EQ(DateTimeFormat("yyyy-mm-dd").format(2958465, d1900), "9999-12-31");
    // Whatever the code, some text comes out.
    for (const char* code : {"", "[", "\"", "\\", "_", "*", "[h", "ss.", "0", "@", ";;;", "上午/", "\xe4", "[$-F8"})
        EXPECT_NO_THROW(DateTimeFormat(code).format(44317.5, d1900)) << code;
}

// builtin_date_format_code maps a built-in id to its code, which is then formatted like any other.
// Id 46 shows elapsed hours: 44317 days × 24 + 14 = 1063622.
TEST(DateTimeFormat, BuiltinIdsAsTheChineseExcelShowsThem)
{
    const double may_day = at(2021, 5, 1, 14, 5, 9);
    struct {
        int id;
        const char* text;
    } const cases[] = {
        {14, "2021/5/1"}, {15, "1-May-21"}, {16, "1-May"}, {17, "May-21"}, {18, "2:05 PM"}, {19, "2:05:09 PM"},
        {20, "14:05"}, {21, "14:05:09"}, {22, "2021/5/1 14:05"}, {27, "2021年5月"}, {28, "5月1日"}, {29, "5月1日"},
        {30, "5-1-21"}, {31, "2021年5月1日"}, {32, "14时05分"}, {33, "14时05分09秒"}, {34, "下午2时05分"},
        {35, "下午2时05分09秒"}, {36, "2021年5月"}, {45, "05:09"}, {46, "1063622:05:09"}, {47, "05:09.0"},
        {50, "2021年5月"}, {51, "5月1日"}, {52, "2021年5月"}, {53, "5月1日"}, {54, "5月1日"}, {55, "下午2时05分"},
        {56, "下午2时05分09秒"}, {57, "2021年5月"}, {58, "5月1日"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeFormat(builtin_date_format_code(c.id)).format(may_day, d1900), c.text) << c.id;
    // Each of these ids gives an empty string.
    for (const int id : {0, 1, 13, 23, 26, 37, 44, 48, 49, 59, 164})
        EXPECT_EQ(builtin_date_format_code(id), "") << id;
}

} // namespace datetime_codes

} // namespace
