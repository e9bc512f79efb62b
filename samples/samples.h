#pragma once

#include "batch/ui.h"

#include <string>

namespace vandrel {

// Writes the sample template and workbook into program_folder (UTF-8, no trailing "/").
void make_muban(Ui& ui, const std::string& program_folder);
void make_word(Ui& ui, const std::string& program_folder);
void make_excel(Ui& ui, const std::string& program_folder);

} // namespace vandrel
