#pragma once
// Shared by the document, substitution and batch tests: temporary folders, small packages
// (tests/support/package_builder.h), workbooks written with libxlsxwriter, a log that records
// what it is given, and the batch asked for as the window asks for it.

#include "app/chosen_paths.h"
#include "batch/batch.h"
#include "batch/log.h"
#include "batch/prompts.h"
#include "test_temp_dir.h"
#include "office/platform.h"
#include "office/zip_reader.h"
#include "tests/support/package_builder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vandrel::test {

namespace fs = std::filesystem;

inline std::string fixture(const std::string& name)
{
    return std::string(VANDREL_TEST_DATA) + "/" + name;
}

// Copies a checked-in fixture into dir (as name, if given) and returns the copy's path.
inline std::string copy_fixture(const TempDir& dir, const std::string& fixture_name, const std::string& name = "")
{
    return dir.fixture(fixture_name, name);
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(office::u8path(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(office::u8path(path), std::ios::binary);
    out << bytes;
}

// Writes a zip package of parts in the given order, deflated at level (0 stores them): the
// document tests' name for write_package.
inline void write_zip(const std::string& path, const Parts& parts, int level = 6)
{
    write_package(path, parts, level);
}

inline constexpr const char* word_ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A main part whose body holds body_xml (paragraphs and tables in "w:" markup).
inline std::string document_xml(const std::string& body_xml)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n" +
           R"(<w:document xmlns:w=")" + word_ns +
           R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>)" +
           body_xml + "<w:sectPr/></w:body></w:document>";
}

// The parts of the smallest package a word processor opens, with document as its main part.
inline Parts minimal_docx(const std::string& document)
{
    return {
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
         R"(</Types>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
         R"(</Relationships>)"},
        {"word/document.xml", document},
    };
}

// Writes a .docx whose body is body_xml.
inline void write_docx(const std::string& path, const std::string& body_xml)
{
    write_zip(path, minimal_docx(document_xml(body_xml)));
}

// A paragraph of runs, each given as (rPr inner markup, text); text may hold \t and \n, which
// become w:tab and w:br.
inline std::string paragraph(const std::vector<std::pair<std::string, std::string>>& runs)
{
    std::string out = "<w:p>";
    for (const auto& [rpr, text] : runs) {
        out += "<w:r>";
        if (!rpr.empty())
            out += "<w:rPr>" + rpr + "</w:rPr>";
        std::string t;
        const auto flush = [&] {
            if (!t.empty())
                out += "<w:t xml:space=\"preserve\">" + t + "</w:t>";
            t.clear();
        };
        for (char c : text) {
            if (c == '\t') {
                flush();
                out += "<w:tab/>";
            } else if (c == '\n') {
                flush();
                out += "<w:br/>";
            } else {
                t += c;
            }
        }
        flush();
        out += "</w:r>";
    }
    return out + "</w:p>";
}

inline std::string paragraph(const std::string& text)
{
    return paragraph({{"", text}});
}

// The inflated content of one part of a package.
inline std::string part(const std::string& path, const std::string& name)
{
    return office::ZipReader(path).read(name);
}

// Writes a workbook whose sheet (default "替换信息") holds rows of text cells; an empty text
// leaves the cell out.
inline void write_workbook(const std::string& path, const std::vector<std::vector<std::string>>& rows,
                           const std::string& sheet_name = "替换信息")
{
    lxw_workbook* workbook = workbook_new(path.c_str());
    ASSERT_NE(workbook, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheet_name.c_str());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].empty())
                worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                       rows[r][c].c_str(), nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

// Writes a workbook whose sheet "替换信息" holds key in A1 and, in A2, value under the number
// format code.
inline void write_formatted_workbook(const std::string& path, const std::string& key, double value,
                                     const std::string& code)
{
    lxw_workbook* workbook = workbook_new(path.c_str());
    ASSERT_NE(workbook, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "替换信息");
    lxw_format* format = workbook_add_format(workbook);
    format_set_num_format(format, code.c_str());
    worksheet_write_string(sheet, 0, 0, key.c_str(), nullptr);
    worksheet_write_number(sheet, 1, 0, value, format);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

// A file-size limit, as a quota gives, while the object lives: a write beyond it fails (with
// EFBIG, the signal being ignored) whatever the user's rights.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &old_limit_);
        rlimit limit = old_limit_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    void (*old_handler_)(int);
    rlimit old_limit_{};
};

// A window for the batch tests: records the pane text and the diagnostics, and shows the paths,
// the format and the options that the test sets.
struct RecordingUi : Log {
    std::string pane;
    std::vector<std::string> diagnostics;
    std::string word{word_prompt};
    std::string excel{excel_prompt};
    std::string format = "yyyy年mm月dd日";

    void append(std::string_view text) override { pane.append(text); }
    void diagnostic(std::string_view line) override { diagnostics.emplace_back(line); }
    virtual std::string word_path() { return word; }
    virtual std::string excel_path() { return excel; }
    virtual std::string date_format() { return format; }
    // The options turned on in the menu "选项"; all off unless a test says otherwise.
    virtual Options options() { return {}; }

    // The pane lines without their "#".
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(pane);
        for (std::string line; std::getline(in, line);)
            out.push_back(line.starts_with("#") ? line.substr(1) : line);
        return out;
    }
};

// The batch asked for as the window's "开始" (or, with Make::preview, "预览第一份") asks for it:
// the two labels read and checked, the options read, the turn waited for, then the selector read.
// Returns the preview's path. window is a Log that shows word_path(), excel_path(),
// date_format() and, if it has them, options().
template <class Window>
std::string start_batch(Window& window, unsigned workers = 0, Make make = Make::all_rows)
{
    const std::string word = window.word_path();
    const std::string excel = window.excel_path();
    if (!paths_chosen(window, word, excel))
        return {};
    BatchRequest request = request_for(word, excel);
    if constexpr (requires { window.options(); })
        request.options = window.options();
    request.workers = workers;
    request.make = make;
    std::optional<BatchTurn> turn;
    if (make == Make::all_rows)
        turn.emplace(window);
    request.date_format = window.date_format();
    return func_start(request, window);
}

// How often needle occurs in haystack.
inline std::size_t count(const std::string& haystack, const std::string& needle)
{
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

// Files in dir whose names start with "." and contain ".vandrel-tmp-".
inline std::vector<std::string> temp_files(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = office::path_text(entry.path().filename());
        if (name.find(".vandrel-tmp-") != std::string::npos)
            out.push_back(name);
    }
    return out;
}

} // namespace vandrel::test
