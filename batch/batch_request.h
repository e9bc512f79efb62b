#pragma once
// What a front end asks the batch for, read from the window or the command line before the
// batch starts; the batch asks nothing back.

#include "batch/options.h"

#include <string>
#include <utility>

namespace vandrel {

// Which rows of the table become documents, and where they go.
enum class Make : unsigned char {
    // Every data row, each beside the template.
    all_rows,
    // "预览第一份": the first data row's document alone, in a new temporary folder.
    preview,
};

struct BatchRequest {
    // The template path (`word_folder`) and the workbook path (`excel_folder`), as chosen.
    std::string word_folder;
    std::string excel_folder;
    // One of the 13 date/time format names.
    std::string date_format;
    // As read when the batch was asked for: a change in the menu meanwhile is for the next batch.
    Options options;
    // Rows made at once on worker threads (0: one per core, as the window runs it); documents
    // and pane lines still come strictly in row order.
    unsigned workers = 0;
    Make make = Make::all_rows;
};

// The request for the two chosen paths, everything else as by default. Every front end makes
// its request here, so that what is done to the paths on the way in is done once.
inline BatchRequest request_for(std::string word_folder, std::string excel_folder)
{
    BatchRequest request;
    request.word_folder = std::move(word_folder);
    request.excel_folder = std::move(excel_folder);
    return request;
}

} // namespace vandrel
