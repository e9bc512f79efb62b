#pragma once

#include "batch/options.h"
#include "batch/replace_dict.h"
#include "batch/log.h"
#include "office/docx_document.h"

#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// Applies one data row to an opened document: each key is replaced within each run of the body
// paragraphs and within each cell entry of the top-level tables, keys in the row's order; with
// the options, within runs joined where Word split them and in the other places that
// text_places.h lists (whose parts must be loaded), each changed part marked so. Progress goes
// to the info pane, each replacement to log.diagnostic.
office::DocxDocument& check_and_change(Log& log, office::DocxDocument& document, const replace_dict& row,
                                       const Options& options = {});

// Whether key occurs in text; the empty key occurs in every text.
bool key_occurs(std::string_view text, std::string_view key);

// text with every occurrence of key, scanned left to right and not overlapping an earlier one,
// replaced by value. The empty key stands before every character (code point) and after the last.
std::string replace_key(std::string_view text, std::string_view key, std::string_view value);

// For each key of row, whether check_and_change on a copy of document would replace it at least
// once: whether its value would be written into the document.
std::vector<char> keys_replaced(const office::DocxDocument& document, const replace_dict& row,
                                const Options& options = {});

} // namespace vandrel
