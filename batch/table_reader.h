#pragma once

#include "batch/replace_dict.h"
#include "batch/options.h"

#include <string>

namespace vandrel {

// Reads the sheet sheet_name of the workbook at excel_folder (a file path, UTF-8) into one
// replace_dict per data row, every cell rendered as the documents will show it: date cells under
// the format named timesrf (one of the 13 names). With options.excel_number_formats a number cell
// reads as Excel shows it under its number format, otherwise as its shortest round trip
// (number_text). Throws Failure.
replace_dict_list getExcelData(const std::string& excel_folder, const std::string& sheet_name,
                               const std::string& timesrf, const Options& options = {});

} // namespace vandrel
