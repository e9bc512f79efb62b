/*
 * Reads a worksheet part into a compact, sorted list of the cells that hold a value, and answers
 * lookups by row and column. The Sheet constructor passes each parsed piece of sheetData to a
 * Reader. The Reader tracks the current row and column across pieces and decodes each cell by its
 * t attribute into an Entry. It appends inline and formula text to the sheet's texts_ buffer,
 * while shared strings stay as indexes into the SharedStrings table. After the last piece, finish
 * sorts and dedupes the entries if they arrived out of order, then builds row_starts_, which
 * cell() needs for its per-row binary search. Content that cannot be read throws Failure naming
 * the part or the cell.
 */
#include "office/xlsx_sheet.h"

#include "office/failure.h"
#include "office/text.h"
#include "office/xlsx_pieces.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace vandrel::office {

namespace {

// An element's character data, whether the parser embedded it in the element or gave it
// child nodes; scratch holds it in the second case.
std::string_view element_text(pugi::xml_node element, std::string& scratch)
{
    // With embedded character data the value sits in the element itself and needs no copy; only
    // split or CDATA content is joined into scratch, so the returned view is valid only while
    // scratch is unchanged.
    if (!element.first_child())
        return element.value();
    scratch.clear();
    append_element_text(element, scratch);
    return scratch;
}

// Whether a cell holds a value: a formula's text result does even when it is the empty text;
// other cells need a value element with something in it, or an inline string.
bool has_value(std::string_view type, pugi::xml_node v, std::string_view value_text, pugi::xml_node is)
{
    // For inlineStr the is element decides alone; an inlineStr cell without one counts only
    // through the trimmed-text test below.
    if (type == "inlineStr" && is)
        return true;
    // A str cell with an empty v still holds the empty text, but a str cell with no v holds
    // nothing.
    if (type == "str")
        return bool(v);
    // For every other type a blank or whitespace-only value counts as no value, so such cells
    // never reach the decoders.
    return !trimmed(value_text).empty();
}

struct ErrorCode {
    std::string_view text;
    int code;
};

constexpr ErrorCode error_codes[] = {
    {"#NULL!", 0}, {"#DIV/0!", 7}, {"#VALUE!", 15}, {"#REF!", 23},
    {"#NAME?", 29}, {"#NUM!", 36}, {"#N/A", 42}, {"#GETTING_DATA", 43},
};

} // namespace

std::string cell_name(std::size_t row, std::size_t column)
{
    std::string letters;
    // Bijective base 26 with no zero digit: each step takes (n - 1) % 26 as the letter and divides
    // n - 1. For column 27, n starts at 28, giving 'B', then n = 1 gives 'A': "AB".
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + decimal(row + 1);
}

bool parse_cell_reference(std::string_view text, std::size_t& row, std::size_t& column)
{
    std::size_t at = 0;
    std::size_t col = 0;
    // At most four letters are read, and lower case counts as upper; a fifth letter stops the loop
    // and then fails the number parse. Four letters can go past the grid, which the
    // max_sheet_columns check catches.
    while (at < text.size() && at < 4) {
        char c = text[at];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        col = col * 26 + static_cast<std::size_t>(c - 'A' + 1);
        ++at;
    }
    if (at == 0 || col > max_sheet_columns)
        return false;
    std::size_t number = 0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), number);
    // Rejects an empty row part, trailing characters, a leading zero such as A01, and row 0, so
    // each cell has exactly one accepted spelling.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || at == text.size() ||
        text[at] == '0' || number == 0 || number > max_sheet_rows)
        return false;
    // Converts to zero-based indexes: "AB12" gives row 11 and column 27.
    row = number - 1;
    column = col - 1;
    return true;
}

// Turns row and cell elements into entries, piece after piece; the position of a row or cell
// without an r attribute follows from the one before, across pieces.
class Sheet::Reader {
public:
    // Keeps references to sheet, path, part and styles, so those objects must outlive the Reader.
    Reader(Sheet& sheet, const std::string& path, const std::string& part, const Styles& styles, DateSystem system)
        : sheet_(sheet), path_(path), part_(part), styles_(styles), system_(system)
    {
    }

    void rows_of(pugi::xml_node parent)
    {
        for (pugi::xml_node row = parent.first_child(); row; row = row.next_sibling())
            if (is_element(row, "row"))
                read_row(row);
    }

    // Out of order or repeated cells are sorted, the later of two with the same reference
    // staying.
    void finish()
    {
        auto& entries = sheet_.entries_;
        if (!sorted_) {
            // stable_sort keeps document order among cells with the same reference, so in the loop
            // below the later one overwrites the earlier.
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                return a.row != b.row ? a.row < b.row : a.column < b.column;
            });
            // Compacts in place: kept counts the distinct references so far, and a repeat replaces
            // entries[kept - 1] instead of taking a new slot.
            std::size_t kept = 0;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (kept > 0 && entries[kept - 1].row == entries[i].row && entries[kept - 1].column == entries[i].column)
                    entries[kept - 1] = entries[i];
                else
                    entries[kept++] = entries[i];
            }
            entries.resize(kept);
        }

        // rows_ + 1 slots make row r's entries the range [row_starts_[r], row_starts_[r + 1]), and
        // a row without cells gets an empty range. Entry rows 0, 0, 2 with rows_ 3 give 0, 2, 2,
        // 3.
        sheet_.row_starts_.assign(sheet_.rows_ + 1, 0);
        std::size_t next = 0;
        for (std::size_t r = 0; r <= sheet_.rows_; ++r) {
            while (next < entries.size() && entries[next].row < r)
                ++next;
            sheet_.row_starts_[r] = static_cast<std::uint32_t>(next);
        }
    }

private:
    // The message names the part, the sheet and the package path; fail_cell names the cell in A1
    // form instead of the part.
    [[noreturn]] void fail_part(const std::string& reason) const
    {
        throw Failure("工作簿的部件 " + part_ + "（工作表“" + sheet_.name_ + "”）已损坏：" + reason + "：" + path_);
    }

    [[noreturn]] void fail_cell(std::size_t row, std::size_t column, const std::string& reason) const
    {
        throw Failure("工作表“" + sheet_.name_ + "”的单元格 " + cell_name(row, column) + reason + "：" + path_);
    }

    void read_row(pugi::xml_node row_node)
    {
        const std::string_view r = row_node.attribute("r").value();
        // An r attribute sets the row outright. Without one, the row follows the previous row, and
        // a first row without r is row 0.
        if (!r.empty()) {
            std::size_t number = 0;
            const auto result = std::from_chars(r.data(), r.data() + r.size(), number);
            if (result.ec != std::errc() || result.ptr != r.data() + r.size() || number == 0 || number > max_sheet_rows)
                fail_part("行号“" + std::string(r) + "”无效");
            row_ = number - 1;
        } else if (!first_row_) {
            // The bound keeps a long run of rows without r from passing the grid.
            if (++row_ >= max_sheet_rows)
                fail_part("行数超过 1048576");
        }
        first_row_ = false;

        std::size_t column = 0;
        // column carries over from cell to cell: a cell with r sets it, and one without continues
        // from the previous cell; a first cell without r is column 0.
        bool first_cell = true;
        for (pugi::xml_node cell = row_node.first_child(); cell; cell = cell.next_sibling()) {
            if (!is_element(cell, "c"))
                continue;
            // The attributes in one pass: a large sheet has millions of cells.
            std::string_view ref, type, style;
            for (pugi::xml_attribute a = cell.first_attribute(); a; a = a.next_attribute()) {
                const char* name = a.name();
                // Only one-letter names matter, so testing one or two characters avoids a string
                // comparison per attribute; longer names are skipped.
                if (name[0] != '\0' && name[1] == '\0') {
                    if (name[0] == 'r')
                        ref = a.value();
                    else if (name[0] == 't')
                        type = a.value();
                    else if (name[0] == 's')
                        style = a.value();
                }
            }
            // A reference's own row applies to this cell only; row_ keeps the row element's number
            // for the cells that follow.
            std::size_t cell_row = row_;
            if (!ref.empty()) {
                if (!parse_cell_reference(ref, cell_row, column))
                    fail_part("单元格引用“" + std::string(ref) + "”无效");
            } else if (!first_cell) {
                if (++column >= max_sheet_columns)
                    fail_part("第 " + decimal(row_ + 1) + " 行的列数超过 16384");
            }
            first_cell = false;
            read_cell(cell, type, style, cell_row, column);
        }
    }

    double number_value(std::size_t row, std::size_t column, std::string_view text) const
    {
        // Surrounding whitespace is allowed, but the rest must be one complete double; from_chars
        // takes no leading '+', and infinities and NaN are refused by the isfinite test.
        const std::string_view digits = trimmed(text);
        double value = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || !std::isfinite(value))
            fail_cell(row, column, " 的数值“" + std::string(text) + "”无法识别，文件可能已损坏");
        return value;
    }

    // The cell style a number names. The style decides whether the number is a date, so one
    // the workbook does not have leaves the value undecidable.
    std::size_t style_index(std::string_view style, std::size_t row, std::size_t column) const
    {
        std::size_t index = 0;
        // No s attribute means style 0, which needs no check; Styles::defines accepts 0 even in a
        // workbook without a styles part.
        if (style.empty())
            return index;
        const auto result = std::from_chars(style.data(), style.data() + style.size(), index);
        if (result.ec != std::errc() || result.ptr != style.data() + style.size())
            fail_cell(row, column, " 的格式编号“" + std::string(style) + "”无效，文件可能已损坏");
        if (!styles_.defines(index))
            fail_cell(row, column, " 使用的单元格格式（第 " + decimal(index) + " 种）在工作簿的样式表中不存在（共 " +
                                       decimal(styles_.size()) +
                                       " 种），无法判断它是日期还是数字，文件可能已损坏；请用 Excel 打开后另存再试");
        return index;
    }

    void read_cell(pugi::xml_node node, std::string_view type, std::string_view style, std::size_t row,
                   std::size_t column)
    {
        // Only the first v and the first is count.
        pugi::xml_node v, is;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (!v && is_element(child, "v"))
                v = child;
            else if (!is && is_element(child, "is"))
                is = child;
        }
        // scratch must outlive value_text, which may point into it.
        std::string scratch;
        const std::string_view value_text = element_text(v, scratch);
        if (!has_value(type, v, value_text, is))
            return;

        // Fields in Entry order: number, row, text_begin, text_size, column, type, shared. The
        // text type is kept as is by the three string branches.
        Entry entry{0, static_cast<std::uint32_t>(row), 0, 0, static_cast<std::uint16_t>(column), CellType::text, false};
        std::string text;

        if (type == "s") {
            const std::string_view index_text = trimmed(value_text);
            std::size_t index = 0;
            const auto result = std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
            if (result.ec != std::errc() || result.ptr != index_text.data() + index_text.size())
                fail_cell(row, column, " 的共享字符串编号“" + std::string(index_text) + "”无效，文件可能已损坏");
            // Without a shared strings table, available is 0, so every s cell fails here.
            const std::size_t available = sheet_.strings_ ? sheet_.strings_->size() : 0;
            if (index >= available)
                fail_cell(row, column, " 引用了不存在的共享字符串（第 " + decimal(index) + " 条，共享字符串表只有 " +
                                           decimal(available) + " 条），文件可能已损坏");
            entry.shared = true;
            // The index is kept in number as a double; cell() converts it back.
            entry.number = static_cast<double>(index);
        } else if (type == "inlineStr") {
            text = is ? string_item_text(is) : decode_escapes(value_text);
        } else if (type == "str") {
            text = decode_escapes(value_text);
        } else if (type.empty() || type == "n") {
            entry.number = number_value(row, column, value_text);
            const std::size_t index = style_index(style, row, column);
            // A number's text_begin holds its place in format_codes(), and a date's holds its
            // place in date_codes(); Entry has no separate format field.
            entry.type = styles_.is_date(index) ? CellType::date : CellType::number;
            entry.text_begin = static_cast<std::uint32_t>(entry.type == CellType::number ? styles_.format_of(index)
                                                                                          : styles_.date_code_of(index));
        } else if (type == "b") {
            const std::string_view value = trimmed(value_text);
            entry.type = CellType::boolean;
            // Besides 1 and 0, true and false are accepted; number stays 0 for false.
            if (value == "1" || value == "true")
                entry.number = 1;
            else if (value != "0" && value != "false")
                fail_cell(row, column, " 的逻辑值“" + std::string(value) + "”无法识别，文件可能已损坏");
        } else if (type == "e") {
            const std::string_view value = trimmed(value_text);
            const auto known = std::find_if(std::begin(error_codes), std::end(error_codes),
                                            [&](const ErrorCode& e) { return e.text == value; });
            // An unknown error text throws instead of getting a guessed code.
            if (known == std::end(error_codes))
                fail_cell(row, column,
                          " 是本工具不认识的错误值“" + std::string(value) + "”；请在 Excel 中改正这个单元格的公式，或清除它");
            entry.type = CellType::error;
            entry.number = known->code;
        } else if (type == "d") {
            const std::string_view value = trimmed(value_text);
            const std::optional<double> serial = parse_iso_date(value, system_);
            if (!serial)
                fail_cell(row, column, " 的日期“" + std::string(value) + "”无法识别，文件可能已损坏");
            entry.number = *serial;
            entry.type = CellType::date;
            // Only a style that is a date gives the code; a broken one is no reason to refuse
            // a date the cell spells out.
            std::size_t index = 0;
            // from_chars leaves index at 0 when style is absent or unreadable. date_code_of gives
            // 0, the empty code, for a style that is no date or is undefined, so the date keeps
            // its value without a format.
            std::from_chars(style.data(), style.data() + style.size(), index);
            entry.text_begin = static_cast<std::uint32_t>(styles_.date_code_of(index));
        } else {
            fail_cell(row, column, " 的类型“" + std::string(type) + "”无法识别，文件可能已损坏");
        }

        // Empty text is not stored: text_begin and text_size stay 0, and cell() reads back the
        // empty string.
        if (!text.empty()) {
            // Offsets are 32-bit, which caps the combined text of one sheet.
            if (sheet_.texts_.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
                fail_part("文本过多");
            entry.text_begin = static_cast<std::uint32_t>(sheet_.texts_.size());
            entry.text_size = static_cast<std::uint32_t>(text.size());
            sheet_.texts_ += text;
        }

        auto& entries = sheet_.entries_;
        // A cell that does not come strictly after the previous one, including a repeated
        // reference, makes finish sort and dedupe.
        if (!entries.empty()) {
            const Entry& last = entries.back();
            if (entry.row < last.row || (entry.row == last.row && entry.column <= last.column))
                sorted_ = false;
        }
        entries.push_back(entry);
        // Only cells with a value get here, so formatting-only cells never widen rows_ or
        // columns_.
        sheet_.rows_ = std::max(sheet_.rows_, row + 1);
        sheet_.columns_ = std::max(sheet_.columns_, column + 1);
    }

    Sheet& sheet_;
    const std::string& path_;
    const std::string& part_;
    const Styles& styles_;
    DateSystem system_;
    std::size_t row_ = 0;
    bool first_row_ = true;
    bool sorted_ = true;
};

Sheet::Sheet(const ZipReader& package, std::string sheet_name, const std::string& part_name,
             std::shared_ptr<const SharedStrings> strings, const Styles& styles, DateSystem date_system)
    : name_(std::move(sheet_name)), strings_(std::move(strings)), format_codes_(styles.format_codes()), date_codes_(styles.date_codes())
{
    // A cell with a value takes at least 15 bytes of the part ("<c><v>1</v></c>"): room for
    // every entry at once. Pages that are never written cost nothing. The size an entry declares
    // is believed only as far as its compressed size allows.
    entries_.reserve(package.believable_size(part_name) / 15);

    // The Reader sits in an optional because its reference members rule out assignment; emplace is
    // how its row, column and ordering state get reset.
    std::optional<Reader> reader;
    reader.emplace(*this, package.path(), part_name, styles, date_system);
    // Cell values are embedded in their elements to halve the nodes; a text of spaces alone is
    // still text.
    parse_in_pieces(
        package, part_name, "sheetData", "row", 1,
        pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata_single,
        [&](pugi::xml_node parent) { reader->rows_of(parent); },
        [&] {
            // The reset callback clears everything the Reader had added and starts a fresh one, so
            // the pieces that follow are read as from the start of the sheet.
            entries_.clear();
            texts_.clear();
            rows_ = columns_ = 0;
            reader.emplace(*this, package.path(), part_name, styles, date_system);
        });
    // finish must run after the last piece: cell() relies on the sorted entries and on
    // row_starts_.
    reader->finish();
}

Cell Sheet::cell(std::size_t row, std::size_t column) const
{
    Cell out;
    // This check also keeps row + 1 within row_starts_, which has rows_ + 1 slots.
    if (row >= rows_ || column >= columns_)
        return out;
    const auto first = entries_.begin() + row_starts_[row];
    const auto last = entries_.begin() + row_starts_[row + 1];
    const auto found =
        std::lower_bound(first, last, column, [](const Entry& e, std::size_t c) { return e.column < c; });
    if (found == last || found->column != column)
        return out;

    out.type = found->type;
    out.number = found->number;
    // Number and date cells carry their format in text_begin. Boolean and error cells fall through
    // to an empty slice of texts_.
    if (found->type == CellType::number || found->type == CellType::date)
        out.format = found->text_begin;
    else if (found->shared)
        out.text = strings_->at(static_cast<std::size_t>(found->number));
    else
        out.text.assign(texts_, found->text_begin, found->text_size);
    return out;
}

} // namespace vandrel::office
