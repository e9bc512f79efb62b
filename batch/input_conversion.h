#pragma once
// "打开其他格式": a template or workbook saved by older Office, WPS or LibreOffice is converted by
// LibreOffice into a temporary folder, and the batch reads the copy as .docx or .xlsx. A CSV
// becomes a workbook whose one sheet is "替换信息".

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace vandrel {

// The templates accepted beside .docx.
inline constexpr std::array<std::string_view, 4> other_template_suffixes{".doc", ".wps", ".odt", ".rtf"};
// The workbooks accepted beside .xlsx.
inline constexpr std::array<std::string_view, 4> other_workbook_suffixes{".xls", ".et", ".ods", ".csv"};

// Whether path ends in one of suffixes, in any case.
bool has_suffix(std::string_view path, const std::array<std::string_view, 4>& suffixes);

class ConvertedInputs {
public:
    struct Settings {
        // LibreOffice's soffice; empty when it is not installed.
        std::string program;
        // Each conversion's time limit.
        std::chrono::milliseconds limit{std::chrono::seconds(180)};
    };
    // soffice as found on this machine.
    static Settings installed();

    // Converts word (a template) and excel (a workbook) where they are in another format, both
    // at once. Throws Failure, saying what to install when LibreOffice is missing.
    ConvertedInputs(const std::string& word, const std::string& excel, const Settings& settings = installed());
    // Removes the converted copies.
    ~ConvertedInputs();
    ConvertedInputs(const ConvertedInputs&) = delete;
    ConvertedInputs& operator=(const ConvertedInputs&) = delete;

    // The template to read: the converted copy, or word itself.
    const std::string& word() const { return word_; }
    // The workbook to read.
    const std::string& excel() const { return excel_; }
    // The pane line saying what was converted; empty when nothing was.
    const std::string& line() const { return line_; }

private:
    std::filesystem::path temp_;
    std::string word_;
    std::string excel_;
    std::string line_;
};

} // namespace vandrel
