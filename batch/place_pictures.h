#pragma once
// A row's own pictures put into its document: each placeholder key's picture read once, added
// to the row's package, and each placeholder drawn showing it (or left out where the row has
// none). A part that holds a placeholder but whose text the row did not change is written anew
// from the template.

#include "batch/compiled_template.h"
#include "batch/picture_placeholders.h"
#include "batch/row_pictures.h"
#include "office/docx_document.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vandrel {

// A row's pictures, one per placeholder key (in the placeholders' order); none where the row
// has no picture for the key.
using LoadedPictures = std::vector<std::optional<RowPicture>>;

// Adds bytes, a picture of info's format, to the row's package as a new part that source_part
// leads to, and returns the id of that relationship.
using AddPicture =
    std::function<std::string(const std::string& source_part, const office::ImageInfo& info, std::string bytes)>;

// Reads data row index i's pictures (row being its values). where names the row in failures
// ("工作表“替换信息”第 3 行"). Throws Failure when a picture cannot be read or used.
LoadedPictures load_row_pictures(const PicturePlaceholders& placeholders, const RowPictures& pictures, std::size_t i,
                                 const replace_dict& row, const std::string& where);

// Places a row's loaded pictures into rendered, which the row's substitution gave; the bytes
// are moved into the package (loaded is spent).
void place_row_pictures(const PicturePlaceholders& placeholders, const office::DocxDocument& word_template,
                        LoadedPictures& loaded, RenderedParts& rendered, const AddPicture& add);

} // namespace vandrel
