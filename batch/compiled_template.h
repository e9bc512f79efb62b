#pragma once

#include "batch/options.h"
#include "batch/replace_dict.h"
#include "batch/log.h"
#include "office/docx_document.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vandrel {

// The parts a row writes anew: the main part, and the text parts whose text it changes.
struct RenderedParts {
    // The main part's XML.
    std::string main;
    // (part name, XML), in the package's order.
    std::vector<std::pair<std::string, std::string>> others;
};

// check_and_change made ready once for one template, one row's keys and the options, for a
// batch: the units that hold none of the keys are the same in every row, so a row rewrites only
// the others and writes each part that holds one around them. Each row gives exactly the pane
// lines, diagnostics and parts that check_and_change on a fresh copy of the template gives.
// The template (with its text parts loaded, for all_parts) must outlive it; render may run on
// several threads at once.
class CompiledTemplate {
public:
    CompiledTemplate(const office::DocxDocument& document, const replace_dict& row, const Options& options = {});
    ~CompiledTemplate();
    CompiledTemplate(const CompiledTemplate&) = delete;
    CompiledTemplate& operator=(const CompiledTemplate&) = delete;

    // Whether row can be rendered here: every part could be cut, every keyed unit has a printed
    // form, and row has the keys it was made for, in the same order. Never with drop_empty_lines.
    bool fits(const replace_dict& row) const;
    // The parts for row, with progress and diagnostics to log as check_and_change gives them.
    void render(Log& log, const replace_dict& row, RenderedParts& out) const;
    // The main part alone, for a template whose keys are all in it.
    void render(Log& log, const replace_dict& row, std::string& xml) const;
    // Whether every keyed unit has a printed form (without one, no row fits and rows go
    // through check_and_change on a copy of the template).
    bool renders_as_text() const;

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};

} // namespace vandrel
