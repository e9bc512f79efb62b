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
#include <string>

namespace vandrel {

// Adds bytes, a picture of info's format, to the row's package as a new part that source_part
// leads to, and returns the id of that relationship.
using AddPicture =
    std::function<std::string(const std::string& source_part, const office::ImageInfo& info, std::string bytes)>;

// Places data row index i's pictures (row being its values) into rendered, which the row's
// substitution gave. where names the row in failures ("工作表“替换信息”第 3 行"). Throws Failure
// when a picture cannot be read or used.
void place_row_pictures(const PicturePlaceholders& placeholders, const RowPictures& pictures,
                        const office::DocxDocument& word_template, std::size_t i, const replace_dict& row,
                        const std::string& where, RenderedParts& rendered, const AddPicture& add);

// The same with every placeholder left out, as for a row without pictures.
void leave_pictures_out(const PicturePlaceholders& placeholders, const office::DocxDocument& word_template,
                        RenderedParts& rendered);

} // namespace vandrel
