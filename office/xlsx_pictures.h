#pragma once
// The pictures a workbook holds in the cells of one sheet, whichever way they were put there.

#include "office/xlsx_workbook.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

enum class CellPictureKind : unsigned char {
    // WPS's picture in a cell (=DISPIMG).
    wps_cell_image,
    // Excel's picture placed in a cell (a rich value).
    in_cell,
    // A picture floating over the sheet with its top-left corner in the cell.
    floating,
};

struct CellPicture {
    // Zero-based.
    std::size_t row = 0;
    std::size_t column = 0;
    CellPictureKind kind = CellPictureKind::in_cell;
    // The image part, to read from the workbook's package.
    std::string part;
};

// The pictures of the sheet named sheet_name, one per cell: the picture placed in the cell
// where there is one, else the first picture floating from it; by row, then column. Throws
// Failure when there is no such sheet or a part the pictures need is not well-formed.
std::vector<CellPicture> sheet_pictures(const Workbook& book, std::string_view sheet_name);

} // namespace vandrel::office
