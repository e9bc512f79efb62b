#pragma once
// The pictures of a worksheet's drawing part that float over its cells, by the cell that holds
// each one's top-left corner (the anchor's from cell, as Excel, WPS, LibreOffice and openpyxl
// write it).

#include "office/package.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vandrel::office {

struct AnchoredPicture {
    // Zero-based, as the anchor holds them.
    std::size_t row = 0;
    std::size_t column = 0;
    // The image part it shows.
    std::string part;
};

// The pictures of the drawing that worksheet part sheet_part leads to, in the drawing's order;
// none without a drawing. Pictures inside a group and anchors without a cell are left out.
// Throws Failure when the drawing is not well-formed.
std::vector<AnchoredPicture> read_anchored_pictures(const Package& package, const std::string& sheet_part);

} // namespace vandrel::office
