#pragma once
// The key loop that check_and_change runs on the text of each run and cell, and the pane and
// diagnostic lines around it. The tree pass (substitution.cpp) and the compiled template
// (compiled_template.cpp) both run it, so that they give the same lines by construction.

#include "batch/replace_dict.h"
#include "batch/ui.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vandrel {

// Each key of row in order replaced in text, on the text the previous key left, with one
// diagnostic line (done, the key, the value) per key replaced; whether any key was. While text
// is still the template's, holds (when given) says which of the row's keys it holds;
// replaced_keys (when given, one entry per key) is set for each key that was replaced.
bool change_text(Ui& ui, std::string& text, const replace_dict& row, const std::string& done,
                 const std::vector<char>* holds = nullptr, std::vector<char>* replaced_keys = nullptr);

// The pane line shown before each run of body paragraph m (counted from 1).
std::string paragraph_progress(std::size_t m);
// What the diagnostic lines of body paragraph m start with.
std::string paragraph_done(std::size_t m);
// The pane line shown before top-level table n (counted from 1).
std::string table_progress(std::size_t n);
// What the diagnostic lines of top-level table n start with.
std::string table_done(std::size_t n);

} // namespace vandrel
