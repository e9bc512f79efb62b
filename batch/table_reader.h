#pragma once

#include "batch/replace_dict.h"
#include "batch/options.h"

#include <string>
#include <vector>

namespace vandrel {

// A column whose numbers go into the documents otherwise than Excel shows them: its key and its
// first such cell, as Excel shows it and as it is written.
struct NumberShownOtherwise {
    std::size_t column = 0;
    std::string key;
    std::string shown;
    std::string written;
};

// Reads the sheet sheet_name of the workbook at excel_folder (a file path, UTF-8) into one
// replace_dict per data row, every cell rendered as the documents will show it: date cells under
// the format named timesrf (one of the 13 names). With options.excel_number_formats a number cell
// reads as Excel shows it under its number format, otherwise as its shortest round trip
// (number_text); with options.excel_date_formats a date or time cell reads as Excel shows it
// under its own format code, and timesrf plays no part; then, given otherwise, the columns whose
// numbers read so otherwise than Excel shows them are put there, in column order. Throws Failure.
replace_dict_list getExcelData(const std::string& excel_folder, const std::string& sheet_name,
                               const std::string& timesrf, const Options& options = {},
                               std::vector<NumberShownOtherwise>* otherwise = nullptr);

} // namespace vandrel
