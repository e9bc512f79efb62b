#include "batch/output_name.h"

#include "office/platform.h"

#include <filesystem>

namespace vandrel {

namespace {

// "\" separates folders only where the system says so; "/" everywhere, as the chooser gives it.
constexpr bool backslash_separates = std::filesystem::path::preferred_separator == '\\';

bool is_separator(char c)
{
    return c == '/' || (backslash_separates && c == '\\');
}

bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of a leading drive ("C:") or share ("//server/share") of path, or 0.
std::size_t root_name_length(std::string_view path)
{
    if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':')
        return 2;
    if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2])) {
        std::size_t i = 2;
        while (i < path.size() && !is_separator(path[i]))
            ++i;
        if (i < path.size())
            ++i;
        while (i < path.size() && !is_separator(path[i]))
            ++i;
        return i;
    }
    return 0;
}

} // namespace

OutputNaming output_naming(std::string_view word_folder)
{
    OutputNaming naming;
    const std::size_t root = root_name_length(word_folder);
    std::size_t last = std::string_view::npos;
    for (std::size_t i = root; i < word_folder.size(); ++i)
        if (is_separator(word_folder[i]))
            last = i;

    const std::string_view name =
        last == std::string_view::npos ? word_folder.substr(root) : word_folder.substr(last + 1);
    naming.stem = std::string(name.substr(0, name.find('.')));

    if (last == std::string_view::npos) {
        // A bare file name (or "C:name"): the outputs go where the template is, not to a root.
        naming.folder = std::string(word_folder.substr(0, root));
        return naming;
    }
    // Everything before the last separator, less trailing separators, unless that leaves only
    // the root, which keeps its separator.
    std::size_t head_end = last + 1;
    bool only_separators = true;
    for (std::size_t i = root; i < head_end; ++i)
        only_separators = only_separators && is_separator(word_folder[i]);
    if (!only_separators)
        while (head_end > root && is_separator(word_folder[head_end - 1]))
            --head_end;
    naming.folder = std::string(word_folder.substr(0, head_end)) + "/";
    return naming;
}

std::string output_path(const OutputNaming& naming, std::string_view name_value)
{
    std::string path = naming.folder;
    path.append(naming.stem).append("-").append(name_value).append(".docx");
    return path;
}

std::string file_name_problem(const OutputNaming& naming, std::string_view name_value)
{
    for (const char c : name_value) {
        if (c == '/' || c == '\\')
            return std::string("含有“") + c + "”，文件只能生成在模板所在的文件夹中";
        if (c == '\0')
            return "含有空字符";
        if constexpr (backslash_separates) {
            if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
                return std::string("含有文件名中不允许的字符“") + c + "”";
            if (static_cast<unsigned char>(c) < 0x20)
                return "含有文件名中不允许的控制字符";
        }
    }
    const std::string name = naming.stem + "-" + std::string(name_value) + ".docx";
    // Names are limited to 255 units of the system's own encoding (bytes here, UTF-16 on Windows).
    if (office::u8path(name).native().size() > 255)
        return "生成的文件名过长（超过 255 个字节），请缩短这一列的值";
    return {};
}

} // namespace vandrel
