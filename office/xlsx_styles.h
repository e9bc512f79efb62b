#pragma once
// The styles part: which cell styles format numbers as dates or times, and the number format
// code of each.

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

// Whether a built-in number format id (one the workbook uses without declaring its code) is a
// date or time: 14-22 and 45-47, and the East Asian built-ins 27-36 and 50-58.
bool is_builtin_date_format(int id);

// Whether a format code is a date or time pattern: it holds y, m, d, h or s, AM/PM, A/P or an
// elapsed-time section such as [h] outside quoted text, escaped characters and other bracketed
// sections, so 0.00"d" and [Red]0.00 are numbers. With chinese_codes, the codes only Excel in
// Chinese reads as dates count too: a weekday (aaa, aaaa) and 上午/下午.
bool is_date_format_code(std::string_view code, bool chinese_codes = false);

class Styles {
public:
    // A workbook without a styles part: every cell is General.
    Styles() = default;
    // Reads the styleSheet element of the styles part.
    explicit Styles(pugi::xml_node style_sheet);

    // Whether the cell style with this index (the cell's s attribute, into cellXfs) shows
    // numbers as dates or times. An index the workbook does not define is General.
    bool is_date(std::size_t style_index) const
    {
        return style_index < date_styles_.size() && date_styles_[style_index];
    }
    // Whether the workbook defines the cell style with this index; 0, the default style, always
    // counts as defined.
    bool defines(std::size_t style_index) const { return style_index == 0 || style_index < date_styles_.size(); }
    std::size_t size() const { return date_styles_.size(); }
    // The distinct number format codes of the cell styles, General first; a built-in id stands
    // for its code (builtin_format_code).
    const std::vector<std::string>& format_codes() const { return format_codes_; }
    // The place in format_codes() of the code of the cell style with this index; General for an
    // index the workbook does not define.
    std::size_t format_of(std::size_t style_index) const
    {
        return style_index < formats_.size() ? formats_[style_index] : 0;
    }

    // The distinct date and time format codes of the date styles, "" first for a date cell
    // whose style gives none (an ISO date in a General cell); a built-in id stands for its code
    // (builtin_date_format_code).
    const std::vector<std::string>& date_codes() const { return date_codes_; }
    // The place in date_codes() of the code of the cell style with this index; 0 for a style
    // that is no date.
    std::size_t date_code_of(std::size_t style_index) const
    {
        return style_index < date_formats_.size() ? date_formats_[style_index] : 0;
    }

private:
    std::vector<bool> date_styles_;
    std::vector<std::string> date_codes_{""};
    std::vector<std::uint32_t> date_formats_;
    std::vector<std::string> format_codes_{"General"};
    std::vector<std::uint32_t> formats_;
};

} // namespace vandrel::office
