#pragma once

#include "batch/replace_dict.h"
#include "batch/ui.h"
#include "office/docx_document.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// Applies one data row to an opened document: each key is replaced within each run of the body
// paragraphs and within each cell entry of the top-level tables, keys in the row's order.
// Progress goes to the info pane, each replacement to ui.diagnostic.
office::DocxDocument& check_and_change(Ui& ui, office::DocxDocument& document, const replace_dict& row);

// check_and_change made ready once for one template and one row's keys, for a batch: the runs
// and cells that hold none of the keys are the same in every row, so a row rewrites only the
// others and writes the main part around them. Each row gives exactly the pane lines,
// diagnostics and main part that check_and_change on a fresh copy of the template gives.
// The template must outlive it; render may run on several threads at once.
class CompiledTemplate {
public:
    CompiledTemplate(const office::DocxDocument& document, const replace_dict& row);
    ~CompiledTemplate();
    CompiledTemplate(const CompiledTemplate&) = delete;
    CompiledTemplate& operator=(const CompiledTemplate&) = delete;

    // Whether row can be rendered here: the main part could be cut, every keyed run and cell has
    // a printed form, and row has the keys it was made for, in the same order.
    bool fits(const replace_dict& row) const;
    // The main part for row, with progress and diagnostics to ui as check_and_change gives them.
    void render(Ui& ui, const replace_dict& row, std::string& xml) const;
    // Whether every keyed run and cell has a printed form (without one, no row fits and rows go
    // through check_and_change on a copy of the template).
    bool renders_as_text() const;

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};

// Whether key occurs in text; the empty key occurs in every text.
bool key_occurs(std::string_view text, std::string_view key);

// text with every occurrence of key, scanned left to right and not overlapping an earlier one,
// replaced by value. The empty key stands before every character (code point) and after the last.
std::string replace_key(std::string_view text, std::string_view key, std::string_view value);

// The "提示：" lines for keys of row that a body paragraph of document holds only across runs
// (differently formatted pieces), which the run-by-run replacement therefore cannot find.
std::vector<std::string> split_key_hints(const office::DocxDocument& document, const replace_dict& row);

} // namespace vandrel
