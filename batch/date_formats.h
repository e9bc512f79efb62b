#pragma once
// The 13 date/time output formats the user chooses between for date cells.

#include "office/xlsx_dates.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel {

// The format names, in the selector's order; the names are compared in full.
inline constexpr std::array<std::string_view, 13> date_format_names = {
    "yyyy年mm月dd日",
    "yyyy年m月d日(不加个位日期前导0)",
    "mm月dd日",
    "m月d日(不加个位日期前导0)",
    "yyyy-mm-dd",
    "yyyy-m-d(不加个位日期前导0)",
    "yyyymmdd",
    "mm-dd",
    "yyyy年mm月dd日 HH:MM:SS",
    "yyyy-mm-dd HH:MM:SS",
    "HH时MM分SS秒",
    "HH时MM分",
    "HH:MM(如12:32)",
};

// A format by its position in date_format_names.
enum class DateFormat : unsigned char {
    chinese_date,
    chinese_date_unpadded,
    chinese_month_day,
    chinese_month_day_unpadded,
    iso_date,
    iso_date_unpadded,
    compact_date,
    month_day,
    chinese_date_time,
    iso_date_time,
    chinese_time,
    chinese_hour_minute,
    hour_minute,
};

// The format with exactly that name, or nothing.
std::optional<DateFormat> parse_date_format(std::string_view name);

// Whether the format shows only the time of day, so that a time without a date has a text.
bool shows_time_only(DateFormat format);

// The text of a broken-down date in format. A time without a date (year, month and day 0)
// renders only under the time formats; under the others it throws Failure telling the user to
// choose a time format.
std::string format_date(const office::date_value& date, DateFormat format);

// The text of a date cell: its serial broken down in the workbook's date system and written in
// the format named format_name. Throws Failure with the reason (the caller names the cell) for a
// serial that is no date, a time without a date under a date format, or an unknown format name.
std::string format_date_cell(double serial, office::DateSystem system, std::string_view format_name);

} // namespace vandrel
