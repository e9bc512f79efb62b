#pragma once
// The key loop that check_and_change runs on the text of each run and cell. The tree pass
// (substitution.cpp) and the compiled template (compiled_template.cpp) both run it, on the
// places that text_places.h lists, so that they give the same lines by construction.

#include "batch/replace_dict.h"
#include "batch/log.h"

#include <string>
#include <vector>

namespace vandrel {

// Each key of row in order replaced in text, on the text the previous key left, with one
// diagnostic line (done, the key, the value) per key replaced; whether any key was. While text
// is still the template's, holds (when given) says which of the row's keys it holds;
// replaced_keys (when given, one entry per key) is set for each key that was replaced. With
// mark_values each value is written between value_open and value_close (empty_lines.h).
bool change_text(Log& log, std::string& text, const replace_dict& row, const std::string& done,
                 const std::vector<char>* holds = nullptr, std::vector<char>* replaced_keys = nullptr,
                 bool mark_values = false);

} // namespace vandrel
