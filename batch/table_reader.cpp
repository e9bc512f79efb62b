#include "batch/table_reader.h"

#include "batch/date_formats.h"
#include "batch/number_text.h"
#include "office/failure.h"
#include "office/text.h"
#include "office/xlsx_dates.h"
#include "office/xlsx_number_format.h"
#include "office/xlsx_styles.h"
#include "office/xlsx_workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

// With excel_date_formats, the workbook's date and time codes, each parsed once.
struct ExcelDates {
    explicit ExcelDates(const office::Sheet& sheet)
    {
        for (const std::string& code : sheet.date_codes())
            of_date_codes.emplace_back(code);
        for (const std::string& code : sheet.format_codes())
            of_number_codes.push_back(office::is_date_format_code(code, true) ? std::optional(office::DateTimeFormat(code))
                                                                             : std::nullopt);
    }

    // The code of a date cell, by its place in the sheet's date_codes().
    std::vector<office::DateTimeFormat> of_date_codes;
    // A number cell whose code only Excel in Chinese reads as a date (aaaa, 上午/下午) is one.
    std::vector<std::optional<office::DateTimeFormat>> of_number_codes;
    // A date cell whose style gives no code of its own (an ISO date in a General cell) shows as
    // Excel shows a date typed into such a cell: its day, and its time if it has one.
    office::DateTimeFormat day{office::builtin_date_format_code(14)};
    office::DateTimeFormat moment{office::builtin_date_format_code(22)};
};

[[noreturn]] void date_failure(const office::Sheet& sheet, std::size_t row, std::size_t column, const std::string& path,
                               const Failure& e)
{
    throw Failure("工作表“" + sheet.name() + "”的单元格 " + office::cell_name(row, column) + " 无法按日期/时间输出：" +
                  e.what() + "：" + path);
}

std::string render(office::Cell&& cell, office::DateSystem system, const std::string& timesrf,
                   std::optional<DateFormat> format, const NumberFormats& number_formats,
                   const std::optional<ExcelDates>& excel_dates, const office::Sheet& sheet, std::size_t row,
                   std::size_t column, const std::string& path)
{
    const office::DateTimeFormat* excel_date = nullptr;
    if (excel_dates && cell.type == office::CellType::number && excel_dates->of_number_codes[cell.format])
        excel_date = &*excel_dates->of_number_codes[cell.format];
    else if (excel_dates && cell.type == office::CellType::date)
        excel_date = cell.format != 0                       ? &excel_dates->of_date_codes[cell.format]
                     : cell.number == std::floor(cell.number) ? &excel_dates->day
                                                              : &excel_dates->moment;
    if (excel_date) {
        try {
            return excel_date->format(cell.number, system);
        } catch (const Failure& e) {
            date_failure(sheet, row, column, path, e);
        }
    }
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
            date_failure(sheet, row, column, path, e);
        }
    }
    return {};
}

} // namespace

replace_dict_list getExcelData(const std::string& excel_folder, const std::string& sheet_name,
                               const std::string& timesrf, const Options& options,
                               std::vector<NumberShownOtherwise>* otherwise)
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
    if (options.excel_number_formats || otherwise) {
        number_formats.reserve(sheet.format_codes().size());
        for (const std::string& code : sheet.format_codes())
            number_formats.emplace_back(code);
    }
    std::optional<ExcelDates> excel_dates;
    if (options.excel_date_formats)
        excel_dates.emplace(sheet);
    std::vector<std::string> header(columns);
    const NumberFormats no_formats;
    const NumberFormats& written_formats = options.excel_number_formats ? number_formats : no_formats;
    // Per column, whether a number of it read otherwise than Excel shows it was found.
    std::vector<char> told(otherwise && !options.excel_number_formats ? columns : 0, 0);
    const auto text_of = [&](std::size_t r, std::size_t c) {
        office::Cell cell = sheet.cell(r, c);
        const bool compare = r > 0 && c < told.size() && !told[c] && cell.type == office::CellType::number &&
                             !(excel_dates && excel_dates->of_number_codes[cell.format]);
        const double number = cell.number;
        const std::size_t number_format = cell.format;
        std::string text = render(std::move(cell), book.date_system(), timesrf, format, written_formats, excel_dates,
                                  sheet, r, c, excel_folder);
        if (compare)
            if (std::string shown = number_formats[number_format].format(number); shown != text) {
                told[c] = 1;
                otherwise->push_back({c, header[c], std::move(shown), text});
            }
        return text;
    };

    // Every cell is rendered, in sheet order, before the table is returned: a cell that cannot
    // be rendered fails the whole call and no row reaches the caller. The rows are filled as
    // they are rendered, so that the texts are held once.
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
    if (otherwise)
        std::sort(otherwise->begin(), otherwise->end(),
                  [](const NumberShownOtherwise& a, const NumberShownOtherwise& b) { return a.column < b.column; });
    return out;
}

} // namespace vandrel
