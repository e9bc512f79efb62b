#pragma once
// Date serial numbers of a workbook, as the two date systems of the spreadsheet standard count
// them.

#include <optional>
#include <string_view>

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

} // namespace vandrel::office
