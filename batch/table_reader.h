#pragma once

#include "batch/replace_dict.h"
#include "batch/ui.h"

#include <string>

namespace vandrel {

// Reads the sheet sheet_name of the workbook at excel_folder (a file path, UTF-8) into one
// replace_dict per data row, every cell rendered as the documents will show it. The selected
// date format is read from ui once, at the start. With excel_number_formats a number cell reads
// as Excel shows it under its number format, otherwise as its shortest round trip (number_text).
// Throws Failure.
replace_dict_list getExcelData(Ui& ui, const std::string& excel_folder, const std::string& sheet_name,
                               bool excel_number_formats = false);

} // namespace vandrel
