/*
 * Turns the user's list of sheet rows into sorted, joined ranges and maps them onto data row
 * indices. parse splits the list on any of three separators, reads each piece as a row or a range,
 * rejects anything that cannot be a data row, and merges the ranges. data_rows later checks the
 * last range against the sheet's length and expands the ranges into indices.
 */
#include "batch/row_selection.h"

#include "office/text.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace vandrel {

using office::decimal;
using office::trimmed;

namespace {

constexpr std::string_view example = "例如 2-50,75,80-90";

// The largest row a sheet can have.
constexpr std::size_t max_sheet_row = 1048576;

// A row number written in decimal digits alone, or nothing.
std::optional<std::size_t> row_number(std::string_view text)
{
    text = trimmed(text);
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Rejects empty text, any character after the digits, and numbers beyond the sheet's last row.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n > max_sheet_row)
        return std::nullopt;
    return n;
}

// The pieces of list between its separators.
std::vector<std::string_view> pieces(std::string_view list)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= list.size();) {
        std::size_t width = 0;
        // The end of the list acts as one more separator, so the last piece is emitted. "，" and
        // "、" span several bytes, so width skips the whole character. Empty pieces, as in "2,,5",
        // are kept and later fail as no row number.
        if (i == list.size() || list[i] == ',')
            width = 1;
        else
            for (const std::string_view wide : {"，", "、"})
                if (list.substr(i).starts_with(wide))
                    width = wide.size();
        if (width == 0) {
            ++i;
            continue;
        }
        out.push_back(list.substr(start, i - start));
        i += width;
        start = i;
    }
    return out;
}

} // namespace

RowSelection RowSelection::parse(std::string_view list)
{
    if (trimmed(list).empty())
        throw RowSelectionError("没有给出要生成的行（" + std::string(example) + "）");
    RowSelection selection;
    selection.text_ = std::string(list);
    for (const std::string_view raw : pieces(list)) {
        const std::string_view piece = trimmed(raw);
        const std::size_t dash = piece.find('-');
        const std::optional<std::size_t> first = row_number(piece.substr(0, dash));
        std::optional<std::size_t> last = first;
        if (dash != std::string_view::npos)
            last = trimmed(piece.substr(dash + 1)).empty() ? std::optional(to_end) : row_number(piece.substr(dash + 1));
        if (!first || !last)
            throw RowSelectionError("“" + std::string(piece) + "”不是行号或行号范围（" + std::string(example) + "）");
        if (*first == 0)
            throw RowSelectionError("“" + std::string(piece) + "”：行号从 1 开始，数据从第 2 行开始");
        if (*first == 1)
            throw RowSelectionError("“" + std::string(piece) + "”：第 1 行是各列的字段名，数据从第 2 行开始");
        if (*last < *first)
            throw RowSelectionError("“" + std::string(piece) + "”：范围的起始行大于结束行，请写成 " + decimal(*last) +
                                    "-" + decimal(*first));
        selection.ranges_.push_back({*first, *last});
    }
    // In sheet order, overlapping and touching ranges joined: each row is made once.
    std::ranges::sort(selection.ranges_, {}, &Range::first);
    std::vector<Range> joined;
    for (const Range& range : selection.ranges_) {
        // A range that already runs to the end swallows every later one, and testing it first
        // keeps last + 1 from wrapping. Example: 2-5,4-8,9 join into 2-9, while 11 stays apart.
        if (!joined.empty() && (joined.back().last == to_end || range.first <= joined.back().last + 1))
            joined.back().last = std::max(joined.back().last, range.last);
        else
            joined.push_back(range);
    }
    selection.ranges_ = std::move(joined);
    return selection;
}

std::vector<std::size_t> RowSelection::data_rows(std::size_t data_rows) const
{
    std::vector<std::size_t> rows;
    if (ranges_.empty()) {
        rows.resize(data_rows);
        for (std::size_t i = 0; i < data_rows; ++i)
            rows[i] = i;
        return rows;
    }
    const std::size_t last_row = data_rows + 1;
    const Range& end = ranges_.back();
    // For "first-", only the first row must exist, and the range is cut at the sheet's end below.
    // Example: 10 data rows make last_row 11, and "5-" gives indices 3 to 9.
    const std::size_t past = end.last == to_end ? end.first : end.last;
    if (past > last_row)
        throw RowSelectionError("工作表“替换信息”只到第 " + decimal(last_row) + " 行，没有第 " + decimal(past) +
                                " 行（要生成的行：" + text_ + "）");
    for (const Range& range : ranges_)
        for (std::size_t row = range.first; row <= std::min(range.last, last_row); ++row)
            rows.push_back(row - 2);
    return rows;
}

} // namespace vandrel
