/*
 * Turns spreadsheet date serials into date fields and formatted text, and date text back into
 * serials, for the 1900 and 1904 date systems. serial_to_date_fields and DateTimeFormat::format
 * both pass a serial through refuse_beyond_calendar, count days from day_zero and throw Failure
 * past year 9999. parse_iso_date reads ISO 8601 text into a serial through date_to_serial.
 * DateTimeFormat parses a format code once into a list of pieces, then settles each m as month or
 * minute and each d as day or weekday; format walks those pieces for each value.
 */
#include "office/xlsx_dates.h"

#include "office/failure.h"
#include "office/text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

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
    // At most 15 significant digits in the general form, trailing zeros dropped: 45000.5 prints as
    // 45000.5, and 2 as 2.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, serial, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

// Being noreturn, it can end a check without a return after it.
[[noreturn]] void throw_past_9999(double serial)
{
    throw Failure("日期序列号 " + serial_text(serial) + " 超出 9999 年 12 月 31 日，年份不能超过四位");
}

// Serials no calendar of the two systems holds, as Excel shows #### for them.
void refuse_beyond_calendar(double serial)
{
    // Non-finite values are refused first, as neither comparison below would catch NaN.
    if (!std::isfinite(serial))
        throw Failure("日期序列号不是有效的数值");
    if (serial < 0)
        throw Failure("日期序列号 " + serial_text(serial) + " 是负数，不能换算成日期");
    // Far past year 9999 in either system; checked first so that the days below stay within
    // the years the calendar types hold.
    if (serial >= 1e7)
        throw_past_9999(serial);
}

// Reads exactly count digits from at and moves at past them only on success; at must not exceed
// text.size(). On failure out may hold part of a number.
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
    refuse_beyond_calendar(serial);

    double whole = std::floor(serial);
    // serial - whole is exact, so the only rounding is the one to the second asked for.
    auto seconds = static_cast<std::int64_t>(std::llround((serial - whole) * 86400.0));
    // Rounding can reach a whole day: 0.999999999 rounds to 86400 seconds, so it becomes midnight
    // of the next day instead of 24:00:00.
    if (seconds >= 86400) {
        seconds = 0;
        whole += 1;
    }

    date_value out;
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);

    const auto days = static_cast<std::int64_t>(whole);
    // Day 0 is a time alone: the date fields keep what date_value gives them and only the time is
    // set.
    if (days == 0)
        return out;
    // In the 1900 system serials 1 to 60 lie before 1 March 1900, where counting from day_zero is
    // one day off because of the counted 29 February, so they are refused.
    if (system == DateSystem::d1900 && days < 61)
        throw Failure("日期序列号 " + serial_text(serial) +
                      " 早于 1900 年 3 月 1 日：1900 日期系统把并不存在的 1900 年 2 月 29 日也算作一天，"
                      "这之前的序列号不能换算成准确的日期");

    const chr::year_month_day date(day_zero(system) + chr::days(days));
    // The 1e7 bound keeps the arithmetic within range; this catches the rest, from 2958466 in the
    // 1900 system, the first day past 9999.
    if (static_cast<int>(date.year()) > 9999)
        throw_past_9999(serial);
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
    // A date is read only when the fifth character is '-', so exactly four year digits; anything
    // else is tried as a time, optionally led by T.
    if (text.size() >= 10 && text[4] == '-') {
        if (!parse_digits(text, at, 4, year) || text[at++] != '-' || !parse_digits(text, at, 2, month) ||
            text[at++] != '-' || !parse_digits(text, at, 2, day))
            return std::nullopt;
        // year_month_day::ok refuses days the month lacks, such as a 30 February or month 13.
        if (!chr::year_month_day(chr::year(year), chr::month(static_cast<unsigned>(month)),
                                 chr::day(static_cast<unsigned>(day)))
                 .ok())
            return std::nullopt;
        has_date = true;
        // The date and time may be joined by T, t or a space.
        if (at < text.size() && (text[at] == 'T' || text[at] == 't' || text[at] == ' '))
            ++at;
    } else if (!text.empty() && text[0] == 'T') {
        ++at;
    }

    double seconds = 0;
    // A time needs two-digit hours and minutes; seconds are optional.
    if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        int hour = 0, minute = 0, second = 0;
        if (!parse_digits(text, at, 2, hour) || at >= text.size() || text[at++] != ':' ||
            !parse_digits(text, at, 2, minute))
            return std::nullopt;
        // A colon after the minutes must be followed by two second digits; the comma expression
        // moves past the colon before reading them.
        if (at < text.size() && text[at] == ':' && (++at, !parse_digits(text, at, 2, second)))
            return std::nullopt;
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
        seconds = hour * 3600.0 + minute * 60.0 + second;
        // Fractional seconds take '.' or ',': 12:00:00.25 adds 0.25 seconds, while a separator
        // with no digits after it fails.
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

    // A trailing zone is accepted but not applied: only Z, or a sign with a total length of 3, 5
    // or 6 (with a colon), is checked; the serial keeps the clock time as written.
    if (at < text.size()) {
        const std::string_view zone = text.substr(at);
        const bool utc = zone == "Z" || zone == "z";
        const bool offset = (zone[0] == '+' || zone[0] == '-') &&
                            (zone.size() == 3 || zone.size() == 5 || (zone.size() == 6 && zone[3] == ':'));
        if (!utc && !offset)
            return std::nullopt;
    }

    // A time alone is a fraction of a day: 06:00 gives 0.25.
    return has_date ? date_to_serial(year, month, day, seconds, system) : seconds / 86400.0;
}

std::string_view builtin_date_format_code(int id)
{
    // Maps the built-in format ids that show dates or times to their codes; any other id gives an
    // empty view.
    switch (id) {
    case 14: return "yyyy/m/d";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy/m/d h:mm";
    case 27: case 36: case 50: case 52: case 57: return "yyyy\"年\"m\"月\"";
    case 28: case 29: case 51: case 53: case 54: case 58: return "m\"月\"d\"日\"";
    case 30: return "m-d-yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32: return "h\"时\"mm\"分\"";
    case 33: return "h\"时\"mm\"分\"ss\"秒\"";
    case 34: case 55: return "上午/下午h\"时\"mm\"分\"";
    case 35: case 56: return "上午/下午h\"时\"mm\"分\"ss\"秒\"";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    default: return {};
    }
}

// One step of a parsed format: literal text, or a field that format fills from the value. The
// constructor turns month pieces into month_name or minute, and long day pieces into weekday, once
// the section is read.
struct DateTimeFormat::Piece {
    enum Kind : unsigned char {
        literal, year, month, month_name, day, weekday, chinese_weekday, hour, minute, second, fraction,
        elapsed_hours, elapsed_minutes, elapsed_seconds, am_pm,
    } kind;
    // How many letters: yy or yyyy, m to mmmmm, d to dddd, aaa or aaaa; the width of a number.
    int count = 1;
    // A literal's text; an AM/PM marker's morning and afternoon texts.
    std::string text, afternoon;
};

namespace {

using Piece = DateTimeFormat::Piece;

// Indexed by month - 1 and by weekday counted from 0 for Sunday, as format computes it.
constexpr std::string_view english_months[] = {"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view english_days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::string_view chinese_months[] = {"一月", "二月", "三月", "四月",   "五月",   "六月",
                                               "七月", "八月", "九月", "十月", "十一月", "十二月"};
constexpr std::string_view chinese_days[] = {"日", "一", "二", "三", "四", "五", "六"};

// Zh-CN Windows's long date and long time, which [$-F800] and [$-F400] stand for.
constexpr std::string_view system_long_date = "yyyy\"年\"m\"月\"d\"日\"";
constexpr std::string_view system_long_time = "h:mm:ss";

// The length of the run of the letter at at, case ignored: "YYyy" gives 4; at must lie inside
// code.
std::size_t run_of(std::string_view code, std::size_t at)
{
    const char c = ascii_lower(code[at]);
    std::size_t end = at;
    while (end < code.size() && ascii_lower(code[end]) == c)
        ++end;
    return end - at;
}

bool is_field(const Piece& piece)
{
    return piece.kind != Piece::literal;
}

} // namespace

DateTimeFormat::DateTimeFormat(std::string_view code)
{
    const std::vector<std::string_view> sections = code_sections(code);
    // front() needs code_sections to return at least one section; only the first is used.
    std::string_view section = sections.front();
    // Adjacent literal texts merge into one piece.
    const auto literal = [&](std::string_view text) {
        if (!pieces_.empty() && pieces_.back().kind == Piece::literal)
            pieces_.back().text += text;
        else
            pieces_.push_back({Piece::literal, 1, std::string(text), {}});
    };
    const auto field = [&](Piece::Kind kind, int count) { pieces_.push_back({kind, count, {}, {}}); };
    // One marker anywhere in the section makes every hour field twelve-hour.
    const auto am_pm = [&](std::string morning, std::string afternoon) {
        pieces_.push_back({Piece::am_pm, 1, std::move(morning), std::move(afternoon)});
        twelve_hour_ = true;
    };
    for (std::size_t i = 0; i < section.size();) {
        const char c = section[i];
        const char lower = ascii_lower(c);
        if (c == '"') {
            const std::size_t close = section.find('"', i + 1);
            // A quote left open runs to the end of the section.
            const std::size_t end = close == std::string_view::npos ? section.size() : close;
            literal(section.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            // An escaped character is itself; the width of a character is a space; a fill
            // character has no width to fill outside a cell.
            std::size_t end = std::min(i + 2, section.size());
            // The escaped or padded character may be a multibyte one, so end skips its
            // continuation bytes: an escaped three-byte character is copied whole.
            while (end < section.size() && (static_cast<unsigned char>(section[end]) & 0xC0) == 0x80)
                ++end;
            // A trailing "_" with no character after it adds nothing.
            if (c == '\\')
                literal(section.substr(i + 1, end - i - 1));
            else if (c == '_' && end > i + 1)
                literal(" ");
            i = end;
        } else if (c == '[') {
            const std::size_t close = section.find(']', i + 1);
            // A "[" without "]" is kept as text.
            if (close == std::string_view::npos) {
                literal("[");
                ++i;
                continue;
            }
            const std::string_view inside = section.substr(i + 1, close - i - 1);
            i = close + 1;
            const char first = inside.empty() ? '\0' : ascii_lower(inside[0]);
            // [h], [mm], [ss] and the like are elapsed counts, and the run must fill the brackets:
            // [hh] is elapsed hours two wide, [h:mm] is not.
            if ((first == 'h' || first == 'm' || first == 's') && run_of(inside, 0) == inside.size()) {
                field(first == 'h' ? Piece::elapsed_hours : first == 'm' ? Piece::elapsed_minutes : Piece::elapsed_seconds,
                      static_cast<int>(inside.size()));
            } else if (starts_with_nocase(inside, 0, "$-f800") || starts_with_nocase(inside, 0, "$-f400")) {
                // The system's own long date or time: the rest of the section gives way to it.
                const bool date = ascii_lower(inside[3]) == '8';
                *this = DateTimeFormat(date ? system_long_date : system_long_time);
                return;
            } else {
                // A numerals tag changes how numbers are written; any other tag's currency_tag
                // result becomes literal text, and a Chinese locale tag turns on Chinese names.
                if (const Numerals numerals = numerals_tag(inside); numerals != Numerals::digits)
                    numerals_ = numerals;
                else
                    literal(currency_tag(inside));
                chinese_names_ = chinese_names_ || chinese_locale_tag(inside);
            }
            // Colours and conditions change nothing in the text.
        } else if (lower == 'y' || lower == 'e') {
            const std::size_t n = run_of(section, i);
            // yy gives two digits; three or more y, or any run of e, give four.
            field(Piece::year, lower == 'e' || n > 2 ? 4 : 2);
            i += n;
        } else if (lower == 'm') {
            const std::size_t n = run_of(section, i);
            // Runs of m are capped at five and of d at four; months, minutes and weekdays are told
            // apart after the whole section is read.
            field(Piece::month, static_cast<int>(std::min<std::size_t>(n, 5)));
            i += n;
        } else if (lower == 'd') {
            const std::size_t n = run_of(section, i);
            field(Piece::day, static_cast<int>(std::min<std::size_t>(n, 4)));
            i += n;
        } else if (lower == 'h' || lower == 's') {
            const std::size_t n = run_of(section, i);
            // Hours and seconds keep only whether they are padded: one letter gives width 1, two
            // or more width 2.
            field(lower == 'h' ? Piece::hour : Piece::second, n > 1 ? 2 : 1);
            i += n;
        } else if (starts_with_nocase(section, i, "am/pm")) {
            // Only a capital A at the start gives upper-case markers: AM/PM and Am/pm give AM and
            // PM, am/PM gives am and pm.
            const bool upper = c == 'A';
            am_pm(upper ? "AM" : "am", upper ? "PM" : "pm");
            i += 5;
        } else if (starts_with_nocase(section, i, "a/p")) {
            am_pm(std::string(1, c == 'A' ? 'A' : 'a'), std::string(1, c == 'A' ? 'P' : 'p'));
            i += 3;
        } else if (section.substr(i).starts_with("上午/下午")) {
            am_pm("上午", "下午");
            i += std::string_view("上午/下午").size();
        } else if (lower == 'a' && run_of(section, i) >= 3) {
            const std::size_t n = run_of(section, i);
            field(Piece::chinese_weekday, n > 3 ? 4 : 3);
            i += n;
        } else if (c == '.' && i + 1 < section.size() && section[i + 1] == '0' && !pieces_.empty() &&
                   (pieces_.back().kind == Piece::second || pieces_.back().kind == Piece::elapsed_seconds)) {
            const std::size_t n = run_of(section, i + 1);
            literal(".");
            field(Piece::fraction, static_cast<int>(std::min<std::size_t>(n, 3)));
            second_decimals_ = std::max(second_decimals_, pieces_.back().count);
            i += 1 + n;
        } else {
            // Anything else is literal text, a whole UTF-8 character at a time, so a multibyte
            // character is never split.
            std::size_t end = i + 1;
            while (end < section.size() && (static_cast<unsigned char>(section[end]) & 0xC0) == 0x80)
                ++end;
            literal(section.substr(i, end - i));
            i = end;
        }
    }
    // m is the minute right after an hour or right before a second, literals between them aside;
    // three letters or more are always the month's name.
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        Piece& piece = pieces_[i];
        if (piece.kind != Piece::month)
            continue;
        if (piece.count > 2) {
            piece.kind = Piece::month_name;
            continue;
        }
        std::size_t before = i, after = i + 1;
        while (before > 0 && !is_field(pieces_[before - 1]))
            --before;
        while (after < pieces_.size() && !is_field(pieces_[after]))
            ++after;
        const bool after_hour = before > 0 && (pieces_[before - 1].kind == Piece::hour ||
                                               pieces_[before - 1].kind == Piece::elapsed_hours);
        const bool before_second = after < pieces_.size() && (pieces_[after].kind == Piece::second ||
                                                              pieces_[after].kind == Piece::elapsed_seconds);
        // h:mm gives a minute, mm:ss gives one because a second follows, and yyyy-mm stays a
        // month.
        if (after_hour || before_second)
            piece.kind = Piece::minute;
    }
    // d and dd stay numbers; ddd and dddd become weekday names.
    for (Piece& piece : pieces_)
        if (piece.kind == Piece::day && piece.count > 2)
            piece.kind = Piece::weekday;
}

// Defaulted here, after Piece is complete.
DateTimeFormat::DateTimeFormat(const DateTimeFormat&) = default;
DateTimeFormat::DateTimeFormat(DateTimeFormat&&) noexcept = default;
DateTimeFormat& DateTimeFormat::operator=(const DateTimeFormat&) = default;
DateTimeFormat& DateTimeFormat::operator=(DateTimeFormat&&) noexcept = default;
DateTimeFormat::~DateTimeFormat() = default;

std::string DateTimeFormat::format(double serial, DateSystem system) const
{
    refuse_beyond_calendar(serial);
    // Rounded once, to the smallest part shown: a second, or its tenths to thousandths.
    std::int64_t per_second = 1;
    // second_decimals_ of 2 gives 100 units a second and 8640000 a day.
    for (int i = 0; i < second_decimals_; ++i)
        per_second *= 10;
    const std::int64_t per_day = 86400 * per_second;
    // The whole serial is rounded once, so 23:59:59.6 shown without decimals becomes 00:00:00 of
    // the next day, and the date moves with it.
    const auto units = static_cast<std::int64_t>(std::llround(serial * static_cast<double>(per_day)));
    // The serial is not negative here, so / and % split it into whole days and the units of the
    // day.
    const std::int64_t days = units / per_day;
    const std::int64_t of_day = units % per_day;
    const std::int64_t seconds = of_day / per_second;

    // The 1900 system's day 0 and its 29 February 1900 are shown as Excel counts them; its
    // weekdays follow its count, which is right from 1 March 1900 on.
    int year = 1900, month = 1, day = 0;
    // Serial 60 is the 29 February the 1900 system counts; serials below 60 count from 1 January
    // 1900 as day 1; day 0 keeps year 1900, month 1, day 0.
    if (system == DateSystem::d1900 && days == 60) {
        month = 2;
        day = 29;
    } else if (system == DateSystem::d1904 || days != 0) {
        const chr::sys_days date = system == DateSystem::d1900 && days < 60
                                       ? chr::sys_days(chr::year(1900) / 1 / 1) + chr::days(days - 1)
                                       : day_zero(system) + chr::days(days);
        const chr::year_month_day ymd(date);
        year = static_cast<int>(ymd.year());
        month = static_cast<int>(static_cast<unsigned>(ymd.month()));
        day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    }
    if (year > 9999)
        throw_past_9999(serial);
    // 0 is Sunday, as in the name tables: serial 61 in the 1900 system gives (61 + 6) % 7 = 4, a
    // Thursday; serial 1 in the 1904 system gives (1 + 5) % 7 = 6, a Saturday.
    const auto weekday = static_cast<std::size_t>((days + (system == DateSystem::d1900 ? 6 : 5)) % 7);
    const int hour = static_cast<int>(seconds / 3600);

    std::string out;
    // A number as its field shows it: padded to its width, or in numerals by its value.
    const auto number = [&](std::int64_t value, int width) {
        std::string digits = decimal(static_cast<std::uint64_t>(value));
        // Chinese numerals ignore the width; padding applies to digits only.
        if (numerals_ != Numerals::digits) {
            out += chinese_number(digits, numerals_);
            return;
        }
        if (digits.size() < static_cast<std::size_t>(width))
            out.append(static_cast<std::size_t>(width) - digits.size(), '0');
        out += digits;
    };
    for (const Piece& piece : pieces_) {
        switch (piece.kind) {
        case Piece::literal:
            out += piece.text;
            break;
        case Piece::year: {
            // Years are written digit by digit: 二〇二一.
            std::string digits = decimal(static_cast<std::uint64_t>(piece.count == 2 ? year % 100 : year));
            // yy keeps the last two digits, so 2005 gives 05; yyyy pads a year below 1000 to four
            // digits.
            digits.insert(0, static_cast<std::size_t>(std::max(0, piece.count - static_cast<int>(digits.size()))), '0');
            out += chinese_digits(digits, numerals_);
            break;
        }
        case Piece::month:
            number(month, piece.count);
            break;
        case Piece::month_name: {
            // mmm, mmmm and mmmmm: 5月, 五月 and 五 in Chinese; May, May and M in English.
            const std::string_view name = chinese_names_ ? chinese_months[month - 1] : english_months[month - 1];
            if (piece.count == 3 && chinese_names_) {
                number(month, 1);
                out += "月";
            } else {
                // mmm takes the first three English letters; mmmmm takes one English letter, or
                // the first three bytes, a single character, of the Chinese name.
                out += piece.count == 4 ? name : name.substr(0, piece.count == 3 ? 3 : chinese_names_ ? 3 : 1);
            }
            break;
        }
        case Piece::day:
            number(day, piece.count);
            break;
        case Piece::weekday:
            // ddd gives 周 and the day's character in Chinese, three letters in English; dddd gives
            // the full name.
            if (chinese_names_)
                out.append(piece.count == 4 ? "星期" : "周").append(chinese_days[weekday]);
            else
                out += piece.count == 4 ? english_days[weekday] : english_days[weekday].substr(0, 3);
            break;
        case Piece::chinese_weekday:
            if (piece.count == 4)
                out += "星期";
            out += chinese_days[weekday];
            break;
        case Piece::hour:
            // Hours 0 and 12 both show as 12 on the twelve-hour clock.
            number(twelve_hour_ ? (hour % 12 == 0 ? 12 : hour % 12) : hour, piece.count);
            break;
        case Piece::minute:
            number(seconds / 60 % 60, piece.count);
            break;
        case Piece::second:
            number(seconds % 60, piece.count);
            break;
        case Piece::fraction: {
            // of_day % per_second is the part of the second in units of second_decimals_ digits,
            // padded on the left to that many and cut to this field's width: 0.25 seconds under
            // ss.00 gives 25.
            std::string digits = decimal(static_cast<std::uint64_t>(of_day % per_second));
            digits.insert(0, static_cast<std::size_t>(second_decimals_) - digits.size(), '0');
            digits.resize(static_cast<std::size_t>(piece.count));
            out += chinese_digits(digits, numerals_);
            break;
        }
        case Piece::elapsed_hours:
            // Elapsed fields count the whole days in too: serial 1.5 gives 36 for [h].
            number(days * 24 + hour, piece.count);
            break;
        case Piece::elapsed_minutes:
            number(days * 1440 + seconds / 60, piece.count);
            break;
        case Piece::elapsed_seconds:
            number(days * 86400 + seconds, piece.count);
            break;
        case Piece::am_pm:
            // AM/PM under a Chinese locale is 上午/下午.
            if (chinese_names_ && piece.text.size() == 2)
                out += hour < 12 ? "上午" : "下午";
            else
                out += hour < 12 ? piece.text : piece.afternoon;
            break;
        }
    }
    return out;
}

} // namespace vandrel::office
