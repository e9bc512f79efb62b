#pragma once
// Where each row's picture for a placeholder key comes from: a picture the workbook holds in
// the row's cell of that key's column (WPS's cell picture, Excel's picture in a cell, or one
// floating from the cell), else the cell's text as the path of a picture file, absolute or
// relative to the workbook's folder, with either separator.

#include "batch/replace_dict.h"
#include "office/image_info.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// A picture ready to go into a document: its bytes as they are (a sideways photo's turned
// upright) and what they are.
struct RowPicture {
    std::string bytes;
    office::ImageInfo info;
};

class RowPictures {
public:
    RowPictures() = default;
    // The workbook's pictures in the cells of keys' columns of sheet_name, for rows data rows
    // (read only when the workbook holds pictures at all). Throws Failure as the workbook's
    // readers do.
    RowPictures(const std::string& excel_path, std::string_view sheet_name, std::vector<std::string> keys,
                std::size_t rows);

    const std::vector<std::string>& keys() const { return keys_; }
    // Whether data row index row (0 the first) has nothing to show for key index key: no
    // picture in the cell and value, the cell's text, empty.
    bool none(std::size_t row, std::size_t key, const std::string& value) const;
    // The picture of data row index row for key index key, whose cell's text is value: read
    // once, here. Empty when none(). Throws Failure that starts with where (the sheet row) and
    // names the key and the path as written, or the cell.
    std::optional<RowPicture> load(std::size_t row, std::size_t key, const std::string& value,
                                   const std::string& where) const;

private:
    struct InCell {
        std::shared_ptr<const std::string> bytes;
        std::string cell;
    };
    std::string folder_;
    std::vector<std::string> keys_;
    // rows x keys, row after row; empty when the workbook holds no picture.
    std::vector<InCell> in_cells_;
};

// The "提示：" line naming, per key of pictures, the sheet rows of table (its data rows) that have
// no picture for it, whose documents leave its placeholder out; empty when every row has one.
std::string rows_without_pictures_hint(const RowPictures& pictures, const std::vector<replace_dict>& table,
                                       const std::vector<bool>& chosen = {});

// The picture file that value names, resolved as load resolves it: absolute as it is, relative
// from folder (the workbook's, with a trailing slash or not); backslashes read as slashes.
std::string picture_path(const std::string& folder, std::string_view value);

} // namespace vandrel
