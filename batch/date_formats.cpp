/*
 * Turns a date cell's value into one of the selectable texts. format_date_cell breaks the serial
 * down and looks the format name up with parse_date_format. It then hands both to format_date,
 * which walks a per-format pattern and writes each field through append_number.
 */
#include "batch/date_formats.h"

#include "office/failure.h"

#include <charconv>
#include <iterator>

namespace vandrel {

namespace {

// Writes value in decimal, left-padded with zeros to width digits; a wider value is written whole.
// E.g. (7, 2) gives 07, (2024, 4) gives 2024, and width 1 never pads.
void append_number(std::string& out, int value, int width)
{
    char buffer[16];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    for (auto digits = end - buffer; digits < width; ++digits)
        out.push_back('0');
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

} // namespace

std::optional<DateFormat> parse_date_format(std::string_view name)
{
    for (std::size_t i = 0; i < date_format_names.size(); ++i)
        if (date_format_names[i] == name)
            return static_cast<DateFormat>(i);
    return std::nullopt;
}

bool shows_time_only(DateFormat format)
{
    return format == DateFormat::chinese_time || format == DateFormat::chinese_hour_minute ||
           format == DateFormat::hour_minute;
}

std::string format_date(const office::date_value& date, DateFormat format)
{
    // Year 0 marks a time without a date, and only the three formats that shows_time_only accepts
    // may print it.
    if (date.year == 0 && !shows_time_only(format))
        throw Failure("它只有时间、没有日期，不能按所选的格式“" +
                      std::string(date_format_names[static_cast<std::size_t>(format)]) +
                      "”输出。请在“输出 日期/时间 格式选择”中选择时间格式（“HH时MM分SS秒”、“HH时MM分”或“HH:MM(如12:32)”），"
                      "或在 Excel 中给这个单元格填上完整的日期");

    // Each format as a pattern: Y, M, D, H, I (minute), S zero-padded (the year to four
    // digits, the rest to two), y, m, d plain; every other character is literal.
    static constexpr std::string_view patterns[] = {
        "Y年M月D日",
        "y年m月d日",
        "M月D日",
        "m月d日",
        "Y-M-D",
        "y-m-d",
        "YMD",
        "M-D",
        "Y年M月D日 H:I:S",
        "Y-M-D H:I:S",
        "H时I分S秒",
        "H时I分",
        "H:I",
    };
    // The patterns are indexed by the enum's value, so their count must equal the number of names;
    // their order must follow the enum's too.
    static_assert(std::size(patterns) == date_format_names.size());

    std::string out;
    // The Chinese characters are multi-byte UTF-8 whose bytes all lie above 0x7F, so no byte
    // matches a letter case and each is copied as is. E.g. chinese_date_unpadded with 2024-03-05
    // gives 2024年3月5日.
    for (const char c : patterns[static_cast<std::size_t>(format)]) {
        switch (c) {
        case 'Y': append_number(out, date.year, 4); break;
        case 'y': append_number(out, date.year, 1); break;
        case 'M': append_number(out, date.month, 2); break;
        case 'm': append_number(out, date.month, 1); break;
        case 'D': append_number(out, date.day, 2); break;
        case 'd': append_number(out, date.day, 1); break;
        case 'H': append_number(out, date.hour, 2); break;
        case 'I': append_number(out, date.minute, 2); break;
        case 'S': append_number(out, date.second, 2); break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

std::string format_date_cell(double serial, office::DateSystem system, std::string_view format_name)
{
    const office::date_value date = office::serial_to_date_fields(serial, system);
    const auto format = parse_date_format(format_name);
    if (!format)
        throw Failure("未知的日期/时间格式“" + std::string(format_name) + "”");
    return format_date(date, *format);
}

} // namespace vandrel
