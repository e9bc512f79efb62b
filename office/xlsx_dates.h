#pragma once
// Date serial numbers of a workbook, as the two date systems of the spreadsheet standard count
// them, and how Excel shows them under a date or time format code.

#include "office/xlsx_number_format.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

// The workbook's date system; the values are the ones the workbook declares (date1904).
enum class DateSystem { d1900 = 0, d1904 = 1 };

// A broken-down date. Year, month and day are all 0 for a time of day without a date.
struct date_value {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const date_value&, const date_value&) = default;
};

// Breaks serial down into calendar fields, the time rounded to the nearest second (a time that
// rounds up to midnight moves to the next day). Throws Failure, whose text is the reason only
// (the caller names the cell), for a negative serial, serials 1 up to 61 in the 1900 system
// (before 1 March 1900, including the 29 February 1900 that system invents), years past 9999,
// and values that are not finite.
date_value serial_to_date_fields(double serial, DateSystem system);

// The serial of a calendar date and time of day (seconds may hold a fraction); negative when
// the date lies before the system's day 0. Dates before 1 March 1900 come out one above the
// count of the 1900 system, which serial_to_date_fields refuses in any case.
double date_to_serial(int year, int month, int day, double seconds_of_day, DateSystem system);

// The serial of an ISO 8601 date cell value: "2024-03-15", "2024-03-15T14:30:00.000Z" or a time
// of day alone ("14:30:00"); nothing when text is no such date or names a day its month does
// not have. A zone suffix is ignored: the text is the wall time the sheet shows.
std::optional<double> parse_iso_date(std::string_view text, DateSystem system);

// The code of a built-in date or time format id (one a workbook uses without declaring it), as
// Excel in Simplified Chinese shows it: [MS-XLS] 2.4.126's zh-CN codes for 27-36 and 50-58, its
// codes for 15-21 and 45-47, and the zh-CN short date yyyy/m/d for 14 and 22. Empty for an id
// that is no date or time.
std::string_view builtin_date_format_code(int id);

// A date or time format code read once, to be applied to every serial of its cells, as Excel in
// Simplified Chinese shows it: yyyy"年"m"月"d"日", [DBNum1][$-804]yyyy"年"m"月"d"日"
// (二〇二一年五月一日), aaaa (星期六), 上午/下午h"时"mm"分", [h]:mm:ss and the like. The first
// section is the one for dates.
class DateTimeFormat {
public:
    explicit DateTimeFormat(std::string_view code);
    DateTimeFormat(const DateTimeFormat&);
    DateTimeFormat(DateTimeFormat&&) noexcept;
    DateTimeFormat& operator=(const DateTimeFormat&);
    DateTimeFormat& operator=(DateTimeFormat&&) noexcept;
    ~DateTimeFormat();

    // serial as Excel shows it in the date system: a time of day alone is day 0 (1900/1/0 in
    // the 1900 system), the 29 February 1900 of that system is shown as Excel shows it. Throws
    // Failure with the reason only (the caller names the cell) where Excel shows ####: a
    // negative serial, a year past 9999, a value that is not finite.
    std::string format(double serial, DateSystem system) const;

    // A piece of the code as it is written out.
    struct Piece;

private:
    std::vector<Piece> pieces_;
    Numerals numerals_ = Numerals::digits;
    // Month and day names in Chinese ([$-804]), else in English.
    bool chinese_names_ = false;
    // An AM/PM marker makes the hours 1-12.
    bool twelve_hour_ = false;
    // The digits of a fraction of a second (ss.00), which the time is rounded to.
    int second_decimals_ = 0;
};

} // namespace vandrel::office
