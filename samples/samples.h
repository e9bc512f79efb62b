#pragma once

#include "batch/log.h"

#include <string>

namespace vandrel {

// Writes the sample template and workbook into folder (UTF-8, no trailing "/"), made with its
// parents when missing.
void make_muban(Log& log, const std::string& folder);
// The window's "生成模板示例": into program_folder, or, where that folder cannot be written (an
// installed program's), into documents_folder (if any), made when missing; the pane then names it.
void make_muban(Log& log, const std::string& program_folder, const std::string& documents_folder);
// The sample template into folder, made when missing; logs its path first.
void make_word(Log& log, const std::string& folder);
// The sample workbook into folder, made when missing.
void make_excel(Log& log, const std::string& folder);

} // namespace vandrel
