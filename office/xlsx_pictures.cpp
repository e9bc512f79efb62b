/*
 * Finds the pictures of one sheet from three sources: rich-value images chosen by a cell's vm, WPS
 * cell images named by a DISPIMG formula or its cached value, and pictures anchored over the
 * sheet. The two cell-image tables are read once from the workbook relationships. The sheet's
 * cells are walked only when either table is non-empty, and the anchored pictures are appended
 * after them. A stable sort by row and column, followed by unique, keeps the first picture of each
 * cell, so a placed picture wins over a floating one.
 */
#include "office/xlsx_pictures.h"

#include "office/xlsx_cell_images.h"
#include "office/xlsx_drawing.h"
#include "office/xlsx_package.h"
#include "office/xlsx_rich_data.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace vandrel::office {

namespace {

// The pictures placed in cells: a cell's vm picks a rich value, a DISPIMG formula (or its
// cached text) a WPS cell image.
void add_placed_pictures(const Package& package, const std::string& sheet_part,
                         const std::unordered_map<std::string, std::string>& cell_images,
                         const std::vector<std::string>& rich_images, std::vector<CellPicture>& out)
{
    XmlPart part;
    load_xml_part(*package.zip(), sheet_part, part);
    // A row or cell without its reference follows the one before it.
    std::size_t row = 0;
    for (pugi::xml_node r : child_element(part.root(), "sheetData").children()) {
        if (!is_element(r, "row"))
            continue;
        const std::string_view row_text = r.attribute("r").value();
        std::size_t number = 0;
        // r is one-based, so r="5" gives row 4; a missing, zero or non-numeric r leaves row at the
        // one after the previous row.
        if (std::from_chars(row_text.data(), row_text.data() + row_text.size(), number).ec == std::errc() && number > 0)
            row = number - 1;
        std::size_t column = 0;
        for (pugi::xml_node c : r.children()) {
            if (!is_element(c, "c"))
                continue;
            // A cell without its own reference sits one column after the previous cell, or at
            // column 0 when it is the first cell of the row.
            std::size_t at_row = row, at_column = column;
            if (const char* reference = c.attribute("r").value(); *reference)
                parse_cell_reference(reference, at_row, at_column);
            column = at_column + 1;
            std::string image;
            CellPictureKind kind = CellPictureKind::in_cell;
            const std::string_view vm = c.attribute("vm").value();
            std::size_t block = 0;
            // vm is one-based into rich_images, so vm="3" picks rich_images[2]; vm="0", a
            // non-numeric vm or a value past the table picks nothing.
            if (!vm.empty() && std::from_chars(vm.data(), vm.data() + vm.size(), block).ec == std::errc() &&
                block >= 1 && block <= rich_images.size())
                image = rich_images[block - 1];
            // The DISPIMG lookup runs only when vm gave no image, so a rich-value picture takes
            // precedence and keeps the in_cell kind.
            if (image.empty() && !cell_images.empty()) {
                std::string id = dispimg_id(child_element(c, "f").text().get());
                if (id.empty())
                    id = dispimg_id(child_element(c, "v").text().get());
                if (const auto found = cell_images.find(id); found != cell_images.end()) {
                    image = found->second;
                    kind = CellPictureKind::wps_cell_image;
                }
            }
            if (!image.empty())
                out.push_back({at_row, at_column, kind, std::move(image)});
        }
        // Advanced after the cells, so the next row without an r follows this one.
        ++row;
    }
}

} // namespace

std::vector<CellPicture> sheet_pictures(const Workbook& book, std::string_view sheet_name)
{
    const std::string sheet_part = book.sheet_part(sheet_name);
    const Package& package = book.package();
    std::vector<CellPicture> out;
    const auto cell_images = read_cell_images(package, book.relationships());
    const auto rich_images = read_rich_value_images(package, book.relationships());
    if (!cell_images.empty() || !rich_images.empty())
        add_placed_pictures(package, sheet_part, cell_images, rich_images, out);
    for (AnchoredPicture& picture : read_anchored_pictures(package, sheet_part))
        out.push_back({picture.row, picture.column, CellPictureKind::floating, std::move(picture.part)});
    // A placed picture comes before a floating one of its cell, and the first floating one
    // before the others: the sort keeps their order.
    std::stable_sort(out.begin(), out.end(), [](const CellPicture& a, const CellPicture& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    // unique drops only adjacent equals, which is enough because the sort has put all pictures of
    // a cell side by side.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const CellPicture& a, const CellPicture& b) { return a.row == b.row && a.column == b.column; }),
              out.end());
    return out;
}

} // namespace vandrel::office
