#pragma once
// "只生成部分行": the sheet rows a batch makes, written as the user sees them in Excel
// ("2-50,75,80-90"). The rows left out still count for the names, so that pieces of one sheet
// made apart add up to the whole run.

#include "batch/errors.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// What is wrong with a choice of rows (in Chinese); vandrel-batch reports it as a usage error.
class RowSelectionError : public Failure {
public:
    using Failure::Failure;
};

class RowSelection {
public:
    // Every row.
    RowSelection() = default;

    // Reads list: sheet rows and ranges "first-last" (or "first-", to the end of the sheet)
    // separated by "," (also "，" and "、"); rows given twice are made once, in sheet order.
    // Throws RowSelectionError for an empty or malformed list, row 1 (the keys) and a range
    // written backwards.
    static RowSelection parse(std::string_view list);

    // Whether every row is chosen.
    bool all() const { return ranges_.empty(); }

    // The chosen data rows of a sheet of data_rows data rows (index i is sheet row i + 2), in
    // order. Throws RowSelectionError when a chosen row is past the sheet's end.
    std::vector<std::size_t> data_rows(std::size_t data_rows) const;

    // The list as the user wrote it; empty for every row.
    const std::string& text() const { return text_; }

    friend bool operator==(const RowSelection& a, const RowSelection& b) { return a.ranges_ == b.ranges_; }

private:
    struct Range {
        std::size_t first = 0;
        // The last sheet row; to_end for "first-".
        std::size_t last = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    static constexpr std::size_t to_end = static_cast<std::size_t>(-1);
    std::vector<Range> ranges_;
    std::string text_;
};

} // namespace vandrel
