#include "office/xlsx_dates.h"

#include "office/failure.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

namespace vandrel::office {

namespace {

namespace chr = std::chrono;

// Day 0 of each system: 1900's serial 61 is 1 March 1900 only if counting starts at
// 30 December 1899, because that system also counts a 29 February 1900.
chr::sys_days day_zero(DateSystem system)
{
    return system == DateSystem::d1904 ? chr::sys_days(chr::year(1904) / 1 / 1)
                                       : chr::sys_days(chr::year(1899) / 12 / 30);
}

// The serial as a reader would write it: plain digits, as many as a workbook shows.
std::string serial_text(double serial)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, serial, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

bool parse_digits(std::string_view text, std::size_t& at, std::size_t count, int& out)
{
    if (text.size() - at < count)
        return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    at += count;
    return true;
}

} // namespace

date_value serial_to_date_fields(double serial, DateSystem system)
{
    if (!std::isfinite(serial))
        throw Failure("日期序列号不是有效的数值");
    if (serial < 0)
        throw Failure("日期序列号 " + serial_text(serial) + " 是负数，不能换算成日期");
    // Far past year 9999 in either system; checked first so that the days below stay within
    // the years the calendar types hold.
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

    const chr::year_month_day date(day_zero(system) + chr::days(days));
    if (static_cast<int>(date.year()) > 9999)
        throw Failure("日期序列号 " + serial_text(serial) + " 超出 9999 年 12 月 31 日，年份不能超过四位");
    out.year = static_cast<int>(date.year());
    out.month = static_cast<int>(static_cast<unsigned>(date.month()));
    out.day = static_cast<int>(static_cast<unsigned>(date.day()));
    return out;
}

double date_to_serial(int year, int month, int day, double seconds_of_day, DateSystem system)
{
    // A day past the month's end counts on into the next month.
    const chr::sys_days date = chr::sys_days(chr::year(year) / month / 1) + chr::days(day - 1);
    return static_cast<double>((date - day_zero(system)).count()) + seconds_of_day / 86400.0;
}

std::optional<double> parse_iso_date(std::string_view text, DateSystem system)
{
    std::size_t at = 0;
    int year = 0, month = 0, day = 0;
    bool has_date = false;
    if (text.size() >= 10 && text[4] == '-') {
        if (!parse_digits(text, at, 4, year) || text[at++] != '-' || !parse_digits(text, at, 2, month) ||
            text[at++] != '-' || !parse_digits(text, at, 2, day))
            return std::nullopt;
        if (!chr::year_month_day(chr::year(year), chr::month(static_cast<unsigned>(month)),
                                 chr::day(static_cast<unsigned>(day)))
                 .ok())
            return std::nullopt;
        has_date = true;
        if (at < text.size() && (text[at] == 'T' || text[at] == 't' || text[at] == ' '))
            ++at;
    } else if (!text.empty() && text[0] == 'T') {
        ++at;
    }

    double seconds = 0;
    if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        int hour = 0, minute = 0, second = 0;
        if (!parse_digits(text, at, 2, hour) || at >= text.size() || text[at++] != ':' ||
            !parse_digits(text, at, 2, minute))
            return std::nullopt;
        if (at < text.size() && text[at] == ':' && (++at, !parse_digits(text, at, 2, second)))
            return std::nullopt;
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        seconds = hour * 3600.0 + minute * 60.0 + second;
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            ++at;
            double scale = 0.1;
            const std::size_t digits_from = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                seconds += (text[at] - '0') * scale;
                scale /= 10;
                ++at;
            }
            if (at == digits_from)
                return std::nullopt;
        }
    } else if (!has_date) {
        return std::nullopt;
    }

    if (at < text.size()) {
        const std::string_view zone = text.substr(at);
        const bool utc = zone == "Z" || zone == "z";
        const bool offset = (zone[0] == '+' || zone[0] == '-') &&
                            (zone.size() == 3 || zone.size() == 5 || (zone.size() == 6 && zone[3] == ':'));
        if (!utc && !offset)
            return std::nullopt;
    }

    return has_date ? date_to_serial(year, month, day, seconds, system) : seconds / 86400.0;
}

} // namespace vandrel::office
