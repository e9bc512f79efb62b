#include "office/xlsx_sheet.h"

#include "office/failure.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vandrel::office {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// An element's character data, whether the parser embedded it in the element or gave it
// child nodes; scratch holds it in the second case.
std::string_view element_text(pugi::xml_node element, std::string& scratch)
{
    if (!element.first_child())
        return element.value();
    scratch.clear();
    append_element_text(element, scratch);
    return scratch;
}

bool has_value(pugi::xml_node cell, std::string_view type)
{
    const pugi::xml_node v = child_element(cell, "v");
    std::string scratch;
    if (type == "inlineStr")
        return child_element(cell, "is") || (v && !trimmed(element_text(v, scratch)).empty());
    // A formula's text result is a value even when it is the empty text.
    if (type == "str")
        return bool(v);
    return v && !trimmed(element_text(v, scratch)).empty();
}

std::string number_text(std::size_t n)
{
    char buffer[24];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

struct ErrorCode {
    std::string_view text;
    int code;
};

constexpr ErrorCode error_codes[] = {
    {"#NULL!", 0}, {"#DIV/0!", 7}, {"#VALUE!", 15}, {"#REF!", 23},
    {"#NAME?", 29}, {"#NUM!", 36}, {"#N/A", 42}, {"#GETTING_DATA", 43},
};

bool parse_digits(std::string_view text, std::size_t& at, std::size_t count, int& out)
{
    if (text.size() - at < count)
        return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool is_leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// An ISO 8601 date cell value: "2024-03-15", "2024-03-15T14:30:00.000Z" or a time of day
// alone ("14:30:00"). A zone suffix is ignored: the text is the wall time the sheet shows.
bool parse_iso_date(std::string_view text, DateSystem system, double& serial)
{
    std::size_t at = 0;
    int year = 0, month = 0, day = 0;
    bool has_date = false;
    if (text.size() >= 10 && text[4] == '-') {
        if (!parse_digits(text, at, 4, year) || text[at++] != '-' || !parse_digits(text, at, 2, month) ||
            text[at++] != '-' || !parse_digits(text, at, 2, day))
            return false;
        if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
            return false;
        has_date = true;
        if (at < text.size() && (text[at] == 'T' || text[at] == 't' || text[at] == ' '))
            ++at;
    } else if (!text.empty() && text[0] == 'T') {
        ++at;
    }

    double seconds = 0;
    if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        int hour = 0, minute = 0, second = 0;
        if (!parse_digits(text, at, 2, hour) || at >= text.size() || text[at++] != ':' ||
            !parse_digits(text, at, 2, minute))
            return false;
        if (at < text.size() && text[at] == ':' && (++at, !parse_digits(text, at, 2, second)))
            return false;
        if (hour > 23 || minute > 59 || second > 59)
            return false;
        seconds = hour * 3600.0 + minute * 60.0 + second;
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            ++at;
            double scale = 0.1;
            const std::size_t digits_from = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                seconds += (text[at] - '0') * scale;
                scale /= 10;
                ++at;
            }
            if (at == digits_from)
                return false;
        }
    } else if (!has_date) {
        return false;
    }

    if (at < text.size()) {
        const std::string_view zone = text.substr(at);
        const bool utc = zone == "Z" || zone == "z";
        const bool offset = (zone[0] == '+' || zone[0] == '-') &&
                            (zone.size() == 3 || zone.size() == 5 || (zone.size() == 6 && zone[3] == ':'));
        if (!utc && !offset)
            return false;
    }

    serial = has_date ? date_to_serial(year, month, day, seconds, system) : seconds / 86400.0;
    return true;
}

} // namespace

std::string cell_name(std::size_t row, std::size_t column)
{
    std::string letters;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + number_text(row + 1);
}

bool parse_cell_reference(std::string_view text, std::size_t& row, std::size_t& column)
{
    std::size_t at = 0;
    std::size_t col = 0;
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
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || at == text.size() ||
        text[at] == '0' || number == 0 || number > max_sheet_rows)
        return false;
    row = number - 1;
    column = col - 1;
    return true;
}

Sheet::Sheet(const ZipReader& package, std::string sheet_name, const std::string& part_name,
             std::shared_ptr<const SharedStrings> strings, std::shared_ptr<const Styles> styles,
             DateSystem date_system)
    : name_(std::move(sheet_name)), workbook_path_(package.path()), part_(std::make_unique<XmlPart>()),
      strings_(std::move(strings)), styles_(std::move(styles)), date_system_(date_system)
{
    // Cell values are embedded in their elements to halve the nodes of a large sheet; a text
    // of spaces alone is still text.
    load_xml_part(package, part_name, *part_,
                  pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata_single);

    const auto fail_part = [&](const std::string& reason) {
        throw Failure("工作簿的部件 " + part_name + "（工作表“" + name_ + "”）已损坏：" + reason + "：" +
                      workbook_path_);
    };

    const pugi::xml_node data = child_element(part_->root(), "sheetData");
    bool sorted = true;
    std::size_t row = 0;
    bool first_row = true;
    for (pugi::xml_node row_node = data.first_child(); row_node; row_node = row_node.next_sibling()) {
        if (!is_element(row_node, "row"))
            continue;
        const std::string_view r = row_node.attribute("r").value();
        if (!r.empty()) {
            std::size_t number = 0;
            const auto result = std::from_chars(r.data(), r.data() + r.size(), number);
            if (result.ec != std::errc() || result.ptr != r.data() + r.size() || number == 0 ||
                number > max_sheet_rows)
                fail_part("行号“" + std::string(r) + "”无效");
            row = number - 1;
        } else if (!first_row) {
            ++row;
            if (row >= max_sheet_rows)
                fail_part("行数超过 1048576");
        }
        first_row = false;

        std::size_t column = 0;
        bool first_cell = true;
        for (pugi::xml_node cell = row_node.first_child(); cell; cell = cell.next_sibling()) {
            if (!is_element(cell, "c"))
                continue;
            std::size_t cell_row = row;
            const std::string_view ref = cell.attribute("r").value();
            if (!ref.empty()) {
                if (!parse_cell_reference(ref, cell_row, column))
                    fail_part("单元格引用“" + std::string(ref) + "”无效");
            } else if (!first_cell) {
                ++column;
                if (column >= max_sheet_columns)
                    fail_part("第 " + number_text(row + 1) + " 行的列数超过 16384");
            }
            first_cell = false;

            if (!has_value(cell, cell.attribute("t").value()))
                continue;
            const Entry entry{static_cast<std::uint32_t>(cell_row), static_cast<std::uint32_t>(column), cell};
            if (!entries_.empty()) {
                const Entry& last = entries_.back();
                if (entry.row < last.row || (entry.row == last.row && entry.column <= last.column))
                    sorted = false;
            }
            entries_.push_back(entry);
            rows_ = std::max(rows_, cell_row + 1);
            columns_ = std::max(columns_, column + 1);
        }
    }

    if (!sorted) {
        // Out of order or repeated cells: keep order stable so that the later of two cells with
        // the same reference is the one that stays.
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        std::vector<Entry> unique;
        unique.reserve(entries_.size());
        for (const Entry& entry : entries_) {
            if (!unique.empty() && unique.back().row == entry.row && unique.back().column == entry.column)
                unique.back() = entry;
            else
                unique.push_back(entry);
        }
        entries_.swap(unique);
    }

    row_starts_.assign(rows_ + 1, 0);
    std::size_t next = 0;
    for (std::size_t r = 0; r <= rows_; ++r) {
        while (next < entries_.size() && entries_[next].row < r)
            ++next;
        row_starts_[r] = static_cast<std::uint32_t>(next);
    }
}

void Sheet::fail_cell(const Entry& entry, const std::string& reason) const
{
    throw Failure("工作表“" + name_ + "”的单元格 " + cell_name(entry.row, entry.column) + reason + "：" +
                  workbook_path_);
}

double Sheet::number_value(const Entry& entry, std::string_view text) const
{
    const std::string_view digits = trimmed(text);
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || !std::isfinite(value))
        fail_cell(entry, " 的数值“" + std::string(text) + "”无法识别，文件可能已损坏");
    return value;
}

Cell Sheet::cell(std::size_t row, std::size_t column) const
{
    Cell out;
    if (row >= rows_ || column >= columns_)
        return out;
    const auto first = entries_.begin() + row_starts_[row];
    const auto last = entries_.begin() + row_starts_[row + 1];
    const auto found = std::lower_bound(first, last, column,
                                        [](const Entry& e, std::size_t c) { return e.column < c; });
    if (found == last || found->column != column)
        return out;

    const Entry& entry = *found;
    const pugi::xml_node node = entry.node;
    const std::string_view type = node.attribute("t").value();
    const pugi::xml_node v = child_element(node, "v");
    std::string scratch;
    const std::string_view value_text = element_text(v, scratch);

    if (type == "s") {
        const std::string_view index_text = trimmed(value_text);
        std::size_t index = 0;
        const auto result = std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
        if (result.ec != std::errc() || result.ptr != index_text.data() + index_text.size())
            fail_cell(entry, " 的共享字符串编号“" + std::string(index_text) + "”无效，文件可能已损坏");
        const std::string* text = strings_ ? strings_->at(index) : nullptr;
        if (!text)
            fail_cell(entry, " 引用了不存在的共享字符串（第 " + number_text(index) + " 条，共享字符串表只有 " +
                                 number_text(strings_ ? strings_->size() : 0) + " 条），文件可能已损坏");
        out.type = CellType::text;
        out.text = *text;
    } else if (type == "inlineStr") {
        out.type = CellType::text;
        const pugi::xml_node is = child_element(node, "is");
        out.text = is ? string_item_text(is) : decode_escapes(value_text);
    } else if (type == "str") {
        out.type = CellType::text;
        out.text = decode_escapes(value_text);
    } else if (type.empty() || type == "n") {
        out.number = number_value(entry, value_text);
        const std::string_view style = node.attribute("s").value();
        std::size_t index = 0;
        std::from_chars(style.data(), style.data() + style.size(), index);
        out.type = styles_ && styles_->is_date(index) ? CellType::date : CellType::number;
    } else if (type == "b") {
        const std::string value(trimmed(value_text));
        out.type = CellType::boolean;
        if (value == "1" || value == "true")
            out.number = 1;
        else if (value == "0" || value == "false")
            out.number = 0;
        else
            fail_cell(entry, " 的逻辑值“" + value + "”无法识别，文件可能已损坏");
    } else if (type == "e") {
        const std::string value(trimmed(value_text));
        const auto known = std::find_if(std::begin(error_codes), std::end(error_codes),
                                        [&](const ErrorCode& e) { return e.text == value; });
        if (known == std::end(error_codes))
            fail_cell(entry, " 是本工具不认识的错误值“" + value + "”；请在 Excel 中改正这个单元格的公式，或清除它");
        out.type = CellType::error;
        out.number = known->code;
    } else if (type == "d") {
        const std::string value(trimmed(value_text));
        if (!parse_iso_date(value, date_system_, out.number))
            fail_cell(entry, " 的日期“" + value + "”无法识别，文件可能已损坏");
        out.type = CellType::date;
    } else {
        fail_cell(entry, " 的类型“" + std::string(type) + "”无法识别，文件可能已损坏");
    }
    return out;
}

} // namespace vandrel::office
