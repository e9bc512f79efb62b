#include "batch/lock_file.h"

#include "office/platform.h"
#include "office/text.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace vandrel {

namespace {

constexpr std::string_view lock_mark = "~$";

std::size_t code_points(std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        const std::size_t length = office::utf8_sequence(text, i);
        i += length != 0 ? length : 1;
    }
    return n;
}

// The files of folder that Word may have named the lock file rest after: Word puts "~$" in
// front of a short name and in place of the first one or two characters of a longer one.
std::vector<std::string> originals(const std::filesystem::path& folder, std::string_view rest)
{
    std::vector<std::string> out;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = office::path_text(it->path().filename());
        if (name.starts_with(lock_mark) || !name.ends_with(rest))
            continue;
        const std::size_t extra = code_points(std::string_view(name).substr(0, name.size() - rest.size()));
        if (extra <= 2)
            out.push_back(name);
    }
    return out;
}

} // namespace

std::string word_lock_file_message(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.starts_with(lock_mark))
        return {};
    const std::string_view rest = name.substr(lock_mark.size());
    const std::filesystem::path folder =
        office::u8path(std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1)));
    const std::vector<std::string> found = rest.empty() ? std::vector<std::string>() : originals(folder, rest);
    const std::string choose = found.size() == 1 ? "请选择同一文件夹中的“" + found.front() + "”"
                                                 : std::string("请选择同一文件夹中的原文件（文件名不以“~$”开头）");
    return "“" + std::string(name) +
           "”是 Word 打开文档时在旁边生成的锁定文件，不是模板本身（文档关闭后它会消失）；" + choose;
}

std::string open_elsewhere_hint(std::string_view path, std::string_view what)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::string folder(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
    // Word names its lock file after the name less its first one or two characters when the
    // name is long; Excel and WPS keep the whole name.
    std::vector<std::pair<std::string, std::string_view>> locks = {
        {std::string(lock_mark) + std::string(name), "Word、Excel 或 WPS"},
        {".~lock." + std::string(name) + "#", "LibreOffice"},
    };
    for (std::size_t i = 0, cut = 0; i < 2 && cut < name.size(); ++i) {
        const std::size_t length = office::utf8_sequence(name, cut);
        cut += length != 0 ? length : 1;
        if (name.size() - cut > 5)
            locks.emplace_back(std::string(lock_mark) + std::string(name.substr(cut)), "Word 或 WPS");
    }
    std::error_code error;
    for (const auto& [lock, program] : locks)
        if (std::filesystem::is_regular_file(office::u8path(folder + lock), error))
            return "提示：" + std::string(what) + "“" + std::string(name) + "”似乎正在 " + std::string(program) +
                   " 中打开（旁边有“" + lock + "”），本次读取的是它上次保存的内容；如有未保存的修改，请先保存后再开始";
    return {};
}

} // namespace vandrel
