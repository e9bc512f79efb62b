/*
 * Finds each data row's picture for each placeholder key. The constructor records once which
 * workbook cells hold pictures, indexed by data row and key, and shares the bytes of an image part
 * that several cells show. load prefers that cell picture and otherwise reads the file named by
 * the cell's text, resolved by picture_path. Every loaded picture passes through ready. none
 * answers the same question without reading anything, and rows_without_pictures_hint uses it to
 * list the rows that will leave a placeholder out.
 */
#include "batch/row_pictures.h"

#include "office/failure.h"
#include "office/platform.h"
#include "office/text.h"
#include "office/xlsx_pictures.h"
#include "office/xlsx_workbook.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

namespace vandrel {

using office::trimmed;

namespace {

bool is_absolute(std::string_view path)
{
    // A leading slash, or a drive letter, colon and slash such as "C:/"; picture_path turns
    // backslashes into slashes before this test, so "C:\a.png" counts too.
    return path.starts_with('/') ||
           (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '/');
}

// The picture made ready: its header read and, where a camera says it was held sideways, its
// pixels turned upright.
RowPicture ready(std::string bytes)
{
    RowPicture picture;
    picture.bytes = std::move(bytes);
    picture.info = office::read_image_info(picture.bytes);
    // Orientation 1 means upright. Any other value has the JPEG rewritten and its header read
    // again, so the width and height that are placed come from the turned pixels.
    if (picture.info.orientation != 1) {
        picture.bytes = office::upright_jpeg(picture.bytes, picture.info);
        picture.info = office::read_image_info(picture.bytes);
    }
    return picture;
}

} // namespace

std::string picture_path(const std::string& folder, std::string_view value)
{
    std::string path(trimmed(value));
    std::replace(path.begin(), path.end(), '\\', '/');
    if (is_absolute(path) || folder.empty())
        return path;
    // Example: folder "D:/data" and value " img\a.png " give "D:/data/img/a.png"; a folder that
    // already ends in a slash gets none added.
    return folder + (folder.ends_with('/') ? "" : "/") + path;
}

RowPictures::RowPictures(const std::string& excel_path, std::string_view sheet_name, std::vector<std::string> keys,
                         std::size_t rows)
    : folder_(office::path_text(office::u8path(excel_path).parent_path())), keys_(std::move(keys))
{
    const office::Workbook book(excel_path);
    const std::vector<office::CellPicture> pictures = office::sheet_pictures(book, sheet_name);
    if (pictures.empty() || rows == 0)
        return;
    // The key of each column, as the header row reads (a later column of the same key wins).
    const office::Sheet sheet = book.sheet(sheet_name);
    // Every column starts at keys_.size(), which marks it as belonging to no key; only a text
    // header equal to a key gets that key's index.
    std::vector<std::size_t> key_of(sheet.columns(), keys_.size());
    for (std::size_t c = 0; c < sheet.columns(); ++c) {
        const office::Cell header = sheet.cell(0, c);
        const auto found = std::find(keys_.begin(), keys_.end(), header.text);
        if (header.type == office::CellType::text && found != keys_.end())
            key_of[c] = static_cast<std::size_t>(found - keys_.begin());
    }
    in_cells_.resize(rows * keys_.size());
    // Each image part is read once, however many cells show it.
    std::map<std::string, std::shared_ptr<const std::string>> read;
    for (const office::CellPicture& picture : pictures) {
        // picture.row is 0 for the header, so a picture's data row index is picture.row - 1.
        // Pictures in the header, past the rows data rows, or in a column of no key are skipped.
        if (picture.row == 0 || picture.row > rows || picture.column >= key_of.size() ||
            key_of[picture.column] == keys_.size())
            continue;
        std::shared_ptr<const std::string>& bytes = read[picture.part];
        if (!bytes)
            bytes = std::make_shared<const std::string>(book.package().read(picture.part));
        in_cells_[(picture.row - 1) * keys_.size() + key_of[picture.column]] = {
            bytes, office::cell_name(picture.row, picture.column)};
    }
}

bool RowPictures::none(std::size_t row, std::size_t key, const std::string& value) const
{
    // in_cells_ is empty when the workbook had no pictures or no rows, so it is indexed only when
    // the table was built.
    if (!in_cells_.empty() && in_cells_[row * keys_.size() + key].bytes)
        return false;
    return trimmed(value).empty();
}

std::optional<RowPicture> RowPictures::load(std::size_t row, std::size_t key, const std::string& value,
                                            const std::string& where) const
{
    const std::string what = where + "“" + keys_[key] + "”列的";
    if (!in_cells_.empty()) {
        if (const InCell& in_cell = in_cells_[row * keys_.size() + key]; in_cell.bytes) {
            try {
                return ready(*in_cell.bytes);
            } catch (const Failure& e) {
                throw Failure(what + "单元格 " + in_cell.cell + " 中的图片不能使用：" + e.what());
            }
        }
    }
    // With no cell picture and blank text, the row shows nothing for this key, just as none()
    // reports.
    if (trimmed(value).empty())
        return std::nullopt;
    const std::string path = picture_path(folder_, value);
    const std::string named = what + "图片“" + value + "”";
    std::error_code ec;
    const std::filesystem::path file = office::u8path(path);
    // On an error, is_regular_file reports false, so a path that cannot be reached is reported as
    // not found.
    if (!std::filesystem::is_regular_file(file, ec))
        throw Failure(named + "找不到：没有文件 " + path +
                      "。请检查文件名，相对的路径从工作簿所在的文件夹算起");
    // Read whole in one call: the photo's bytes go into the document as they are.
    std::string bytes(std::filesystem::file_size(file, ec), '\0');
    std::ifstream in(file, std::ios::binary);
    // A failed size query and a short read both end in the same failure, which names the path.
    if (ec || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw Failure(named + "无法读取（可能正被别的程序占用，或没有读取权限）：" + path);
    try {
        return ready(std::move(bytes));
    } catch (const Failure& e) {
        throw Failure(named + "不能使用：" + e.what());
    }
}

// Example: a key missing in sheet rows 2 to 13 gives "第 2、…、11 等 12 行没有…". With 10 or fewer rows,
// the list ends with " 行" instead.
std::string rows_without_pictures_hint(const RowPictures& pictures, const std::vector<replace_dict>& table,
                                       const std::vector<bool>& chosen)
{
    // A long list is cut short: the first rows show where to look.
    constexpr std::size_t shown = 10;
    std::string out;
    for (std::size_t k = 0; k < pictures.keys().size(); ++k) {
        const std::string& key = pictures.keys()[k];
        std::string rows;
        std::size_t count = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            // An empty chosen means every row; otherwise only the chosen rows, indexed like table,
            // are checked.
            if (!chosen.empty() && !chosen[i])
                continue;
            const std::string* value = table[i].find(key);
            if (!pictures.none(i, k, value ? *value : std::string()))
                continue;
            if (++count <= shown)
                rows += (rows.empty() ? "" : "、") + std::to_string(i + 2);
        }
        if (count == 0)
            continue;
        if (count > shown)
            rows += " 等 " + std::to_string(count) + " 行";
        out += (out.empty() ? "" : "；") + std::string("第 ") + rows + (count > shown ? "" : " 行") + "没有“" + key + "”的图片";
    }
    if (out.empty())
        return out;
    return "提示：工作表“替换信息”" + out + "：这些行的文件中不放这张图片；要放图片，请在单元格中放入图片或写上图片文件的路径";
}

} // namespace vandrel
