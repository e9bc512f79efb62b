/*
 * Decides which number format codes are dates or times, and builds the per-style tables that
 * Styles serves. The constructor first maps each declared numFmt id to its code. It then walks
 * cellXfs in order, so the n-th xf element becomes style index n. For each style it records
 * whether it is a date and where its code sits in the deduplicated format_codes_ and date_codes_
 * lists. The lookup maps hold string_views into the parsed document or the built-in codes and are
 * used only inside the constructor; the vectors store copies.
 */
#include "office/xlsx_styles.h"

#include "office/xlsx_dates.h"
#include "office/xlsx_number_format.h"
#include "office/text.h"
#include "office/xlsx_package.h"

#include <charconv>
#include <string>
#include <unordered_map>

namespace vandrel::office {

namespace {

// [h], [mm], [ss] and the like: elapsed time. Every other bracketed section is a colour, a
// condition or a locale.
bool is_elapsed_section(std::string_view inside)
{
    // Empty brackets and mixed letters such as [hm] are no elapsed section; [hh] and [SS] are.
    if (inside.empty())
        return false;
    const char first = ascii_lower(inside.front());
    if (first != 'h' && first != 'm' && first != 's')
        return false;
    for (const char c : inside)
        if (ascii_lower(c) != first)
            return false;
    return true;
}

int number_attribute(pugi::xml_node node, const char* name)
{
    const std::string_view text = node.attribute(name).value();
    int value = 0;
    // A missing or unreadable attribute leaves value at 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

bool is_builtin_date_format(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

bool is_date_format_code(std::string_view code, bool chinese_codes)
{
    // One left-to-right scan: the first switch skips what cannot mark a date before any letter is
    // tested. "General" is no date, because its a starts neither am/pm nor a/p.
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
        case '"': {
            const auto close = code.find('"', i + 1);
            // An unterminated quote or bracket makes the whole code count as no date.
            if (close == std::string_view::npos)
                return false;
            i = close;
            continue;
        }
        case '\\':
        case '_':
        case '*':
            // An escaped character, the width of a character, a fill character: all literal.
            ++i;
            continue;
        case '[': {
            const auto close = code.find(']', i + 1);
            if (close == std::string_view::npos)
                return false;
            if (is_elapsed_section(code.substr(i + 1, close - i - 1)))
                return true;
            i = close;
            continue;
        }
        default:
            break;
        }
        switch (ascii_lower(c)) {
        case 'y':
        case 'm':
        case 'd':
        case 'h':
        case 's':
            return true;
        case 'a':
            if (starts_with_nocase(code, i, "am/pm") || starts_with_nocase(code, i, "a/p") ||
                (chinese_codes && starts_with_nocase(code, i, "aaa")))
                return true;
            break;
        default:
            // The default branch also sees the lead byte of multibyte UTF-8 text, which is where
            // 上午/下午 is matched.
            if (chinese_codes && code.substr(i).starts_with("上午/下午"))
                return true;
            break;
        }
    }
    return false;
}

Styles::Styles(pugi::xml_node style_sheet)
{
    // A declared code wins over the built-in meaning of its id: writers declare their own codes
    // under low ids too (LibreOffice's "General" under 164, dates under 60).
    std::unordered_map<int, std::string_view> declared;
    // For a repeated numFmtId, the later code wins.
    for (pugi::xml_node format : child_element(style_sheet, "numFmts").children())
        if (is_element(format, "numFmt"))
            declared[number_attribute(format, "numFmtId")] = format.attribute("formatCode").value();

    // Keyed by the part's own text or the built-in codes, which outlive the loop.
    std::unordered_map<std::string_view, std::uint32_t> places{{"General", 0}};
    std::unordered_map<std::string_view, std::uint32_t> date_places{{"", 0}};
    for (pugi::xml_node xf : child_element(style_sheet, "cellXfs").children()) {
        if (!is_element(xf, "xf"))
            continue;
        const int id = number_attribute(xf, "numFmtId");
        const auto found = declared.find(id);
        // chinese_codes stays false here.
        const bool date = found != declared.end() ? is_date_format_code(found->second) : is_builtin_date_format(id);
        date_styles_.push_back(date);
        std::string_view code = found != declared.end() ? found->second : builtin_format_code(id);
        // An empty code is stored as General, so it shares place 0.
        if (code.empty())
            code = "General";
        // try_emplace dedupes: styles with the same code share one place, and a new code takes the
        // next index of format_codes_, which starts with General at 0 to match places.
        const auto [place, added] = places.try_emplace(code, static_cast<std::uint32_t>(format_codes_.size()));
        if (added)
            format_codes_.emplace_back(code);
        formats_.push_back(place->second);

        // A style that is no date maps to "", place 0, matching the "" that date_codes_ starts
        // with.
        const std::string_view date_code =
            !date ? std::string_view() : found != declared.end() ? found->second : builtin_date_format_code(id);
        const auto [date_place, date_added] =
            date_places.try_emplace(date_code, static_cast<std::uint32_t>(date_codes_.size()));
        if (date_added)
            date_codes_.emplace_back(date_code);
        date_formats_.push_back(date_place->second);
    }
}

} // namespace vandrel::office
