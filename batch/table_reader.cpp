#include "batch/table_reader.h"

#include "batch/date_formats.h"
#include "batch/number_text.h"
#include "office/failure.h"
#include "office/text.h"
#include "office/xlsx_number_format.h"
#include "office/xlsx_workbook.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace vandrel {

using office::decimal;

namespace {

// Far beyond any real replacement table; a stray value at the sheet's far corner would
// otherwise ask for a grid no memory holds.
constexpr std::size_t max_table_cells = 10'000'000;

// One per format code of the workbook, parsed once; empty when numbers read as number_text.
using NumberFormats = std::vector<office::NumberFormat>;

std::string render(office::Cell&& cell, office::DateSystem system, const std::string& timesrf,
                   std::optional<DateFormat> format, const NumberFormats& number_formats,
                   const office::Sheet& sheet, std::size_t row, std::size_t column, const std::string& path)
{
    switch (cell.type) {
    case office::CellType::empty:
        return {};
    case office::CellType::text:
        return std::move(cell.text);
    case office::CellType::number:
        return number_formats.empty() ? number_text(cell.number) : number_formats[cell.format].format(cell.number);
    case office::CellType::boolean:
        return cell.number != 0 ? "1" : "0";
    case office::CellType::error:
        return decimal(static_cast<std::size_t>(cell.number));
    case office::CellType::date:
        try {
            // The name is looked up once per call; an unknown one fails with its own message.
            return format ? format_date(office::serial_to_date_fields(cell.number, system), *format)
                          : format_date_cell(cell.number, system, timesrf);
        } catch (const Failure& e) {
            throw Failure("工作表“" + sheet.name() + "”的单元格 " + office::cell_name(row, column) +
                          " 无法按日期/时间输出：" + e.what() + "：" + path);
        }
    }
    return {};
}

} // namespace

replace_dict_list getExcelData(const std::string& excel_folder, const std::string& sheet_name,
                               const std::string& timesrf, const Options& options)
{
    const std::optional<DateFormat> format = parse_date_format(timesrf);

    const office::Workbook book(excel_folder);
    const office::Sheet sheet = book.sheet(sheet_name);
    const std::size_t rows = sheet.rows();
    const std::size_t columns = sheet.columns();
    if (rows * columns > max_table_cells)
        throw Failure("工作表“" + sheet.name() + "”的表格太大：有值的单元格一直延伸到 " +
                      office::cell_name(rows - 1, columns - 1) + "（" + decimal(rows) + " 行 × " + decimal(columns) +
                      " 列），超过了一次能处理的 " + decimal(max_table_cells) +
                      " 个单元格。请删除表格以外远处单元格中的内容后再试：" + excel_folder);
    NumberFormats number_formats;
    if (options.excel_number_formats) {
        number_formats.reserve(sheet.format_codes().size());
        for (const std::string& code : sheet.format_codes())
            number_formats.emplace_back(code);
    }
    const auto text_of = [&](std::size_t r, std::size_t c) {
        return render(sheet.cell(r, c), book.date_system(), timesrf, format, number_formats, sheet, r, c, excel_folder);
    };

    // Every cell is rendered, in sheet order, before the table is returned: a cell that cannot
    // be rendered fails the whole call and no row reaches the caller. The rows are filled as
    // they are rendered, so that the texts are held once.
    std::vector<std::string> header(columns);
    for (std::size_t c = 0; c < columns; ++c)
        header[c] = text_of(0, c);

    // Duplicate header texts are resolved once for the sheet: every column gets the slot of
    // the first column with its key, and a later column's value overwrites an earlier one's.
    std::vector<std::string> keys;
    std::vector<std::size_t> slot(columns);
    {
        std::unordered_map<std::string_view, std::size_t> first_place;
        for (std::size_t c = 0; c < columns; ++c) {
            const auto [place, added] = first_place.try_emplace(header[c], keys.size());
            if (added)
                keys.push_back(header[c]);
            slot[c] = place->second;
        }
    }

    replace_dict_list out;
    if (rows < 2)
        return out;
    out.reserve(rows - 1);
    for (std::size_t r = 1; r < rows; ++r) {
        replace_dict row;
        auto& items = row.items();
        items.reserve(keys.size());
        for (const auto& key : keys)
            items.emplace_back(key, std::string());
        for (std::size_t c = 0; c < columns; ++c)
            items[slot[c]].second = text_of(r, c);
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace vandrel
