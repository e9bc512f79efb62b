#pragma once
// One worksheet part: its grid of cells and each cell's type and value.

#include "office/xlsx_dates.h"
#include "office/xlsx_package.h"
#include "office/xlsx_shared_strings.h"
#include "office/xlsx_styles.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

// The largest grid a worksheet can have: XFD1048576.
inline constexpr std::size_t max_sheet_rows = 1048576;
inline constexpr std::size_t max_sheet_columns = 16384;

// The name of a cell from zero-based indexes: (4, 2) is "C5".
std::string cell_name(std::size_t row, std::size_t column);
// The zero-based indexes of a cell reference such as "AB12"; false when text is not one or
// lies outside the largest grid.
bool parse_cell_reference(std::string_view text, std::size_t& row, std::size_t& column);

enum class CellType : unsigned char { empty, text, number, date, boolean, error };

struct Cell {
    CellType type = CellType::empty;
    // A text cell's text: shared, inline or a formula's text result.
    std::string text;
    // A number; a date's serial in the workbook's date system; a boolean's 1 or 0; an error's
    // code in the binary format's numbering (0 #NULL!, 7 #DIV/0!, 15 #VALUE!, 23 #REF!,
    // 29 #NAME?, 36 #NUM!, 42 #N/A, 43 #GETTING_DATA).
    double number = 0;
    // A number's format code: its place in the sheet's format_codes(); a date's: its place in
    // date_codes().
    std::size_t format = 0;
};

// A worksheet read whole. Only cells that hold a value count: one with formatting alone does
// not extend the grid, whatever the dimension element claims.
class Sheet {
public:
    // Reads the worksheet part part_name of package with its workbook's shared strings, styles
    // and date system. Throws Failure naming the part, or the cell, whose content cannot be
    // read.
    Sheet(const ZipReader& package, std::string sheet_name, const std::string& part_name,
          std::shared_ptr<const SharedStrings> strings, const Styles& styles, DateSystem date_system);

    // The sheet's name as the workbook lists it.
    const std::string& name() const { return name_; }
    // One more than the highest row index, and column index, of a cell with a value.
    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    // The cell at zero-based row and column; empty outside the cells that hold values.
    Cell cell(std::size_t row, std::size_t column) const;
    // The number format codes of the workbook's cell styles, each once (Styles::format_codes).
    const std::vector<std::string>& format_codes() const { return format_codes_; }
    // The date and time format codes of the workbook's date styles (Styles::date_codes).
    const std::vector<std::string>& date_codes() const { return date_codes_; }

private:
    // A cell with a value, decoded: a shared string keeps its index in number, any other text
    // lies in texts_, and a number or a date, which has no text, keeps its format in text_begin.
    struct Entry {
        double number;
        std::uint32_t row;
        std::uint32_t text_begin;
        std::uint32_t text_size;
        std::uint16_t column;
        CellType type;
        bool shared;
    };
    class Reader;

    std::string name_;
    std::shared_ptr<const SharedStrings> strings_;
    std::vector<std::string> format_codes_;
    std::vector<std::string> date_codes_;
    // Sorted by row and column; row_starts_[r] is row r's first entry.
    std::vector<Entry> entries_;
    std::string texts_;
    std::vector<std::uint32_t> row_starts_;
    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
};

} // namespace vandrel::office
