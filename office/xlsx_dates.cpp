#include "office/xlsx_dates.h"

#include "office/failure.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace vandrel::office {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

civil civil_from_days(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// Day 0 of each system: 1900's serial 61 is 1 March 1900 only if counting starts at
// 30 December 1899, because that system also counts a 29 February 1900.
std::int64_t day_zero(DateSystem system)
{
    return system == DateSystem::d1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
}

// The serial as a reader would write it: plain digits, as many as a workbook shows.
std::string serial_text(double serial)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, serial, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

} // namespace

date_value serial_to_date_fields(double serial, DateSystem system)
{
    if (!std::isfinite(serial))
        throw Failure("日期序列号不是有效的数值");
    if (serial < 0)
        throw Failure("日期序列号 " + serial_text(serial) + " 是负数，不能换算成日期");
    // Far past year 9999 in either system; checked first so that the conversion to integers
    // below cannot overflow.
    if (serial >= 1e7)
        throw Failure("日期序列号 " + serial_text(serial) + " 超出 9999 年 12 月 31 日，年份不能超过四位");

    double whole = std::floor(serial);
    // serial - whole is exact, so the only rounding is the one to the second asked for.
    auto seconds = static_cast<std::int64_t>(std::llround((serial - whole) * 86400.0));
    if (seconds >= 86400) {
        seconds = 0;
        whole += 1;
    }

    date_value out;
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);

    const auto days = static_cast<std::int64_t>(whole);
    if (days == 0)
        return out;
    if (system == DateSystem::d1900 && days < 61)
        throw Failure("日期序列号 " + serial_text(serial) +
                      " 早于 1900 年 3 月 1 日：1900 日期系统把并不存在的 1900 年 2 月 29 日也算作一天，"
                      "这之前的序列号不能换算成准确的日期");

    const civil date = civil_from_days(day_zero(system) + days);
    if (date.year > 9999)
        throw Failure("日期序列号 " + serial_text(serial) + " 超出 9999 年 12 月 31 日，年份不能超过四位");
    out.year = static_cast<int>(date.year);
    out.month = static_cast<int>(date.month);
    out.day = static_cast<int>(date.day);
    return out;
}

double date_to_serial(int year, int month, int day, double seconds_of_day, DateSystem system)
{
    const std::int64_t days =
        days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - day_zero(system);
    return static_cast<double>(days) + seconds_of_day / 86400.0;
}

} // namespace vandrel::office
