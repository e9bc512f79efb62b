#include "batch/input_conversion.h"

#include "batch/errors.h"
#include "batch/libreoffice.h"
#include "office/atomic_file.h"
#include "office/child_process.h"
#include "office/platform.h"
#include "office/text.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <system_error>
#include <vector>

namespace vandrel {

using office::decimal;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view sheet_name = "替换信息";

// LibreOffice's numbers for the two encodings a CSV comes in.
constexpr std::string_view utf8_charset = "76";
constexpr std::string_view gb18030_charset = "85";

std::string suffix_of(std::string_view path)
{
    const std::string name = office::path_text(office::u8path(path).filename());
    const std::size_t dot = name.rfind('.');
    std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot);
    for (char& c : suffix)
        c = office::ascii_lower(c);
    return suffix;
}

std::string read_whole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure("无法读取文件：" + office::path_text(path));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The most fields a record of the CSV text has ("," between fields, '"' around a field that
// holds either or a line feed).
std::size_t csv_columns(std::string_view text)
{
    std::size_t most = 1;
    std::size_t fields = 1;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ',')
            ++fields;
        else if (!quoted && c == '\n') {
            most = std::max(most, fields);
            fields = 1;
        }
    }
    return std::max(most, fields);
}

// The import filter of a CSV: every column read as text, so that "001" and "2021-05-01" reach
// the documents as they are written and not as numbers or dates.
std::string csv_filter(const fs::path& csv)
{
    const std::string text = read_whole(csv);
    std::string filter = "--infilter=Text - txt - csv (StarCalc):44,34,";
    filter.append(office::is_utf8(text) ? utf8_charset : gb18030_charset).append(",1,");
    const std::size_t columns = csv_columns(text);
    for (std::size_t c = 1; c <= columns; ++c)
        filter.append(c > 1 ? "/" : "").append(decimal(c)).append("/2");
    return filter;
}

// LibreOffice is given only a file of the user's own: a pipe or a device would keep it (and the
// batch) waiting, a folder it cannot convert, and an empty CSV comes out as a sheet of another
// name.
void check_source(const std::string& from)
{
    const fs::path path = office::u8path(from);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found)
        throw Failure("文件不存在：" + from);
    if (ec)
        throw Failure("无法读取文件：" + from + "（" + office::io_error_text(ec) + "）");
    if (status.type() != fs::file_type::regular)
        throw Failure("文件无法读取：" + from + "（不是普通文件）");
    if (suffix_of(from) == ".csv" && fs::file_size(path, ec) == 0 && !ec)
        throw Failure("文件无法读取：" + from + "（文件是空的）");
}

struct Conversion {
    // The file as the user chose it.
    std::string from;
    // "Word 文档" or "Excel 工作簿".
    std::string_view kind;
    // ".docx" or ".xlsx", with LibreOffice's filter.
    std::string_view to;
    std::string_view filter;
    std::string_view package;
};

// Copies conversion.from into folder (a CSV under the sheet's name, which LibreOffice gives
// its one sheet) and converts it there; returns the converted path.
std::string convert(const Conversion& conversion, const fs::path& folder, const ConvertedInputs::Settings& settings)
{
    const fs::path source = office::u8path(conversion.from);
    const std::string suffix = suffix_of(conversion.from);
    const bool csv = suffix == ".csv";
    const fs::path in = folder / "in";
    const fs::path copy = in / (csv ? office::u8path(std::string(sheet_name) + suffix) : source.filename());
    std::error_code ec;
    fs::create_directories(in, ec);
    if (!ec)
        fs::copy_file(source, copy, ec);
    if (ec)
        throw Failure("无法读取文件：" + conversion.from + "（" + office::io_error_text(ec) + "）");

    const fs::path out = folder / "out";
    std::vector<std::string> arguments = libreoffice::headless_arguments(folder / "profile");
    if (csv)
        arguments.push_back(csv_filter(copy));
    arguments.insert(arguments.end(), {"--convert-to", std::string(conversion.to.substr(1)) + ":" +
                                                           std::string(conversion.filter),
                                       "--outdir", office::path_text(out), office::path_text(copy)});
    const fs::path made = out / copy.filename().replace_extension(office::u8path(conversion.to));
    const office::ChildResult result = office::run_child(settings.program, arguments, settings.limit);
    const std::string prefix =
        "无法用 LibreOffice 把 " + conversion.from + " 转换为" + std::string(conversion.kind) + "（" + std::string(conversion.to) + "）：";
    if (!result.started)
        throw Failure(prefix + "无法启动 LibreOffice（" + settings.program + "）");
    if (result.timed_out)
        throw Failure(prefix + "用时超过 " +
                      decimal(static_cast<std::size_t>(
                          std::chrono::duration_cast<std::chrono::seconds>(settings.limit).count())) +
                      " 秒，已停止");
    if (!fs::is_regular_file(made, ec))
        throw Failure(prefix + (result.exit_code == 0 ? "LibreOffice 未能打开或转换这个文件" : "LibreOffice 意外退出"));
    return office::path_text(made);
}

} // namespace

bool has_suffix(std::string_view path, const std::array<std::string_view, 4>& suffixes)
{
    return std::ranges::find(suffixes, suffix_of(path)) != suffixes.end();
}

ConvertedInputs::Settings ConvertedInputs::installed()
{
    return {libreoffice::find_soffice()};
}

ConvertedInputs::ConvertedInputs(const std::string& word, const std::string& excel, const Settings& settings)
    : word_(word), excel_(excel)
{
    std::vector<Conversion> conversions;
    if (has_suffix(word, other_template_suffixes))
        conversions.push_back({word, "Word 文档", ".docx", "MS Word 2007 XML", "libreoffice-writer"});
    if (has_suffix(excel, other_workbook_suffixes))
        conversions.push_back({excel, "Excel 工作簿", ".xlsx", "Calc Office Open XML", "libreoffice-calc"});
    if (conversions.empty())
        return;
    for (const Conversion& conversion : conversions)
        check_source(conversion.from);
    if (settings.program.empty())
        throw Failure(libreoffice::missing_line("打开 " + suffix_of(conversions.front().from) + " 文件",
                                                conversions.front().package));

    // What killed runs left converting is of no use to anyone.
    static constexpr std::string_view kinds[] = {"vandrel-convert-"};
    std::error_code no_temp;
    office::remove_dead_temporaries(fs::temp_directory_path(no_temp), kinds);
    // Absolute, as every path LibreOffice is given: a bare name beginning with "-" would be read
    // as an option, and the profile goes as a file URL.
    temp_ = fs::absolute(office::make_temp_folder("vandrel-convert-"));
    try {
        // Each on a profile and a folder of its own, at the same time: a start of LibreOffice
        // takes seconds.
        std::vector<std::future<std::string>> made;
        for (std::size_t i = 0; i < conversions.size(); ++i)
            made.push_back(std::async(std::launch::async, [&, i] {
                return convert(conversions[i], temp_ / decimal(i), settings);
            }));
        std::vector<std::string> paths;
        for (std::future<std::string>& path : made)
            paths.push_back(path.get());
        line_ = "已用 LibreOffice 转换后读取：";
        for (std::size_t i = 0; i < conversions.size(); ++i) {
            const Conversion& conversion = conversions[i];
            (conversion.to == ".docx" ? word_ : excel_) = paths[i];
            line_.append(i ? "；" : "").append(conversion.from).append(" → ").append(conversion.kind).append("（")
                .append(conversion.to).append("）");
        }
    } catch (...) {
        std::error_code ec;
        fs::remove_all(temp_, ec);
        throw;
    }
}

ConvertedInputs::~ConvertedInputs()
{
    std::error_code ec;
    if (!temp_.empty())
        fs::remove_all(temp_, ec);
}

} // namespace vandrel
