#pragma once
// WPS's pictures placed in a cell: the cell holds =DISPIMG("ID_…",1), and xl/cellimages.xml
// names each such picture by that id and leads, through its relationships, to the image part.

#include "office/opc_relationships.h"
#include "office/package.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace vandrel::office {

// Picture id (the name DISPIMG gives) -> image part, from the cell images part that the
// workbook's relationships name (or xl/cellimages.xml, where WPS puts it); empty without one.
// Throws Failure when the part is not well-formed.
std::unordered_map<std::string, std::string> read_cell_images(const Package& package,
                                                              const std::vector<Relationship>& workbook_relationships);

// The picture id of a DISPIMG formula or of its cached text (=DISPIMG("ID_…",1)), or "".
std::string dispimg_id(std::string_view formula);

} // namespace vandrel::office
