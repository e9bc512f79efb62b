#pragma once
// Helpers for the workbook tests: a temporary folder, fixtures copied into it, small workbook
// packages written from XML text, cells shown as short texts, and a front end that answers with
// a chosen date format.

#include "batch/log.h"
#include "batch/options.h"
#include "batch/table_reader.h"
#include "office/failure.h"
#include "office/xlsx_sheet.h"
#include "test_temp_dir.h"
#include "tests/support/package_builder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::test {

namespace fs = std::filesystem;

// Part name -> content, for write_package.
using Package = std::map<std::string, std::string>;

inline constexpr std::string_view main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A worksheet part whose sheetData holds rows (XML text).
inline std::string worksheet(std::string_view rows, std::string_view before_data = "")
{
    return std::string("<worksheet xmlns=\"") + std::string(main_ns) +
           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
           std::string(before_data) + "<sheetData>" + std::string(rows) + "</sheetData></worksheet>";
}

// Cell styles of the small workbooks: 0 General, 1 built-in date 14, 2 a time, 3 a date-time,
// 4 a number whose code quotes a d, 5 the built-in number 2.
inline const std::string default_styles =
    std::string("<styleSheet xmlns=\"") + std::string(main_ns) +
    "\"><numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"hh:mm:ss\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"yyyy\\-mm\\-dd\\ hh:mm\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"0.00&quot;d&quot;\"/></numFmts>"
    "<cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
    "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"2\"/></cellXfs></styleSheet>";

// A workbook with one sheet per entry of sheets (name -> worksheet XML), stored as
// xl/worksheets/sheetN.xml in that order, with the given shared strings (si elements) and
// styles.
inline Package workbook_package(const std::vector<std::pair<std::string, std::string>>& sheets, std::string_view shared_strings = "",
                                bool date1904 = false, const std::string& styles = default_styles)
{
    Package parts;
    parts["[Content_Types].xml"] =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
    parts["_rels/.rels"] =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

    std::string sheet_list;
    std::string relationships =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "styles\" Target=\"styles.xml\"/>";
    int n = 0;
    for (const auto& [name, xml] : sheets) {
        const std::string number = std::to_string(++n);
        sheet_list += "<sheet name=\"" + name + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
        relationships += "<Relationship Id=\"rId" + number +
                         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                         "Target=\"worksheets/sheet" + number + ".xml\"/>";
        parts["xl/worksheets/sheet" + number + ".xml"] = xml;
    }
    if (!shared_strings.empty()) {
        relationships += "<Relationship Id=\"rIdStrings\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                         "Target=\"sharedStrings.xml\"/>";
        parts["xl/sharedStrings.xml"] = std::string("<sst xmlns=\"") + std::string(main_ns) + "\">" +
                                        std::string(shared_strings) + "</sst>";
    }
    relationships += "</Relationships>";
    parts["xl/_rels/workbook.xml.rels"] = relationships;
    parts["xl/workbook.xml"] = std::string("<workbook xmlns=\"") + std::string(main_ns) +
                               "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
                               (date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>") + "<sheets>" + sheet_list +
                               "</sheets></workbook>";
    parts["xl/styles.xml"] = styles;
    return parts;
}

// A workbook whose only sheet, "替换信息", holds rows.
inline Package single_sheet(std::string_view rows, std::string_view shared_strings = "", bool date1904 = false)
{
    return workbook_package({{"替换信息", worksheet(rows)}}, shared_strings, date1904);
}

// The shortest text that reads back as value, so that expectations can be written as stored.
inline std::string shortest(double value)
{
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// A cell as one line: its type letter and value, so that a whole row compares at once.
inline std::string show(const office::Cell& cell)
{
    using office::CellType;
    switch (cell.type) {
    case CellType::empty: return "-";
    case CellType::text: return "t:" + cell.text;
    case CellType::number: return "n:" + shortest(cell.number);
    case CellType::date: return "d:" + shortest(cell.number);
    case CellType::boolean: return "b:" + shortest(cell.number);
    case CellType::error: return "e:" + shortest(cell.number);
    }
    return "?";
}

// A row of cells as shown by show.
using Row = std::vector<std::string>;

// Every cell of row as shown by show, up to the sheet's last column.
inline Row row_of(const office::Sheet& sheet, std::size_t row)
{
    Row out;
    for (std::size_t c = 0; c < sheet.columns(); ++c)
        out.push_back(show(sheet.cell(row, c)));
    return out;
}

// A front end whose selector shows format, counting its reads; as a Log it records nothing.
struct FakeUi : Log {
    explicit FakeUi(std::string f = "yyyy-mm-dd") : format(std::move(f)) {}
    std::string format;
    int format_reads = 0;
    void append(std::string_view) override {}
    std::string date_format()
    {
        ++format_reads;
        return format;
    }
    void diagnostic(std::string_view) override {}
};

// The table as the batch reads it for ui: the format read from the selector once, as the
// request is made.
inline replace_dict_list read_table_for(FakeUi& ui, const std::string& path, const std::string& sheet_name,
                                        bool excel_number_formats = false)
{
    Options options;
    options.excel_number_formats = excel_number_formats;
    return getExcelData(path, sheet_name, ui.date_format(), options);
}

// The message of the Failure that action throws.
inline std::string failure_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Failure& e) {
        return e.what();
    }
    return "(no failure)";
}

} // namespace vandrel::test

#define EXPECT_CONTAINS(text, part) EXPECT_NE(std::string(text).find(part), std::string::npos) << (text)
