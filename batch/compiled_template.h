#pragma once

#include "batch/replace_dict.h"
#include "batch/ui.h"
#include "office/docx_document.h"

#include <memory>
#include <string>

namespace vandrel {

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

} // namespace vandrel
