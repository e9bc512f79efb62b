#include "batch/output_name.h"

#include "office/file_identity.h"
#include "office/platform.h"
#include "office/text.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>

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

// The form under which two "哦名称哦" values name one file in the template's folder: the
// document names differ only there, and the file system compares names in its own way.
std::string compared_form(std::string_view value)
{
    return office::name_as_file_system_compares(value);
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
    // The name alone is counted: u8path would make a long one into the folder's whole "\\?\" path.
    if (std::filesystem::path(std::u8string(name.begin(), name.end())).native().size() > 255)
        return backslash_separates ? "生成的文件名过长（超过 Windows 文件名的 255 个字符），请缩短这一列的值"
                                   : "生成的文件名过长（超过 255 个字节），请缩短这一列的值";
    return {};
}

std::string row_name_problem(const OutputNaming& naming, std::string_view value, std::string_view numbered)
{
    const std::string quoted = "的“" + std::string(name_key) + "”值“" + office::excerpt(value) + "”";
    if (const std::string problem = file_name_problem(naming, value); !problem.empty())
        return quoted + "不能用作文件名：" + problem;
    if (numbered != value)
        if (const std::string problem = file_name_problem(naming, numbered); !problem.empty())
            return quoted + "与前面的行相同，加上编号后的文件名“" +
                   office::excerpt(naming.stem + "-" + std::string(numbered) + ".docx") + "”不能使用：" + problem;
    return {};
}

std::vector<std::string> numbered_names(const std::vector<std::string_view>& values,
                                        const std::vector<std::string_view>& reserved, const std::vector<bool>& blank)
{
    const auto is_blank = [&](std::size_t i) { return i < blank.size() && blank[i]; };
    // Names are compared as the file system compares them, so two rows never name one file.
    std::vector<std::string> forms;
    forms.reserve(values.size());
    for (const std::string_view value : values)
        forms.push_back(compared_form(value));
    // Every row's own value is taken from the start: a number never lands on a later row's name.
    std::unordered_set<std::string_view> taken(forms.begin(), forms.end());
    std::vector<std::string> reserved_forms;
    reserved_forms.reserve(reserved.size());
    for (const std::string_view value : reserved)
        reserved_forms.push_back(compared_form(value));
    taken.insert(reserved_forms.begin(), reserved_forms.end());
    // The wholly empty rows share the name the first of them is given.
    std::optional<std::size_t> first_blank;
    std::unordered_set<std::string_view> used(reserved_forms.begin(), reserved_forms.end());
    std::unordered_set<std::string> numbered;
    // Per repeated value, the number to try next.
    std::unordered_map<std::string_view, std::size_t> next;
    std::vector<std::string> names;
    names.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string_view form = forms[i];
        // A stray cell far below the data makes every row up to it wholly empty: numbered, each
        // would become a document of its own.
        if (is_blank(i)) {
            if (first_blank) {
                names.push_back(names[*first_blank]);
                continue;
            }
            first_blank = i;
        }
        if (used.insert(form).second) {
            names.emplace_back(values[i]);
            continue;
        }
        std::size_t& n = next.try_emplace(form, 2).first->second;
        // The suffix has no letters, so the numbered name's form is the value's form and the suffix.
        std::string suffix;
        for (;; ++n) {
            suffix = "(" + office::decimal(n) + ")";
            const std::string numbered_form = std::string(form) + suffix;
            if (!taken.count(numbered_form) && !numbered.count(numbered_form))
                break;
        }
        ++n;
        numbered.insert(std::string(form) + suffix);
        names.push_back(std::string(values[i]) + suffix);
    }
    return names;
}

RowNames row_names(const OutputNaming& naming, const std::vector<std::string_view>& values,
                   const std::vector<std::string_view>& reserved, const std::vector<bool>& blank,
                   const std::vector<std::filesystem::path>& inputs)
{
    std::vector<std::optional<office::FileIdentity>> identities;
    for (const std::filesystem::path& input : inputs)
        identities.push_back(office::file_identity(input));
    RowNames out;
    std::vector<std::string_view> taken = reserved;
    // A name given with a number may lead to an input too: then the number after it.
    for (;;) {
        out.names = numbered_names(values, taken, blank);
        const std::size_t before = out.over_inputs.size();
        std::unordered_set<std::string_view> asked;
        for (const std::string& name : out.names) {
            if (!asked.insert(name).second)
                continue;
            const auto identity = office::file_identity(office::u8path(output_path(naming, name)));
            if (!identity)
                continue;
            const auto input = std::find(identities.begin(), identities.end(), identity);
            if (input != identities.end())
                out.over_inputs.emplace_back(name, static_cast<std::size_t>(input - identities.begin()));
        }
        if (out.over_inputs.size() == before)
            return out;
        taken = reserved;
        for (const auto& [name, input] : out.over_inputs)
            taken.push_back(name);
    }
}

std::string over_inputs_hint(const OutputNaming& naming, const std::vector<std::string_view>& values,
                             const RowNames& names, const std::vector<std::string_view>& input_names)
{
    std::string groups;
    for (const auto& [name, input] : names.over_inputs) {
        std::string rows;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] == name)
                rows += (rows.empty() ? "第 " : "、第 ") + office::decimal(i + 2) + " 行 → " + naming.stem + "-" +
                        names.names[i] + ".docx";
        if (rows.empty())
            continue;
        if (!groups.empty())
            groups += "；";
        groups += "“" + naming.stem + "-" + name + ".docx”就是" + std::string(input_names[input]) + "本身（" + rows + "）";
    }
    if (groups.empty())
        return {};
    return "提示：有的文件名指向所选的文件，为了不覆盖它，这些行的文件名加上了编号：" + groups;
}

std::string repeated_names_hint(const OutputNaming& naming, const std::vector<std::string_view>& values,
                                const std::vector<std::string>& names, const std::vector<bool>& blank,
                                const std::vector<bool>& chosen)
{
    // The repeated values in the order they first appear, each with its rows and its spellings
    // (more than one where the file system does not tell letter case apart).
    struct Group {
        std::vector<std::size_t> rows;
        std::vector<std::string_view> spellings;
    };
    std::vector<std::string> order;
    std::unordered_map<std::string, Group> groups_of;
    bool blank_seen = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i < blank.size() && blank[i]) {
            if (blank_seen)
                continue;
            blank_seen = true;
        }
        std::string form = compared_form(values[i]);
        Group& group = groups_of[form];
        if (group.rows.empty())
            order.push_back(std::move(form));
        group.rows.push_back(i);
        if (std::find(group.spellings.begin(), group.spellings.end(), values[i]) == group.spellings.end())
            group.spellings.push_back(values[i]);
    }
    std::string groups;
    for (const std::string& form : order) {
        const Group& group = groups_of[form];
        std::vector<std::size_t> at = group.rows;
        if (!chosen.empty())
            std::erase_if(at, [&](std::size_t i) { return i >= chosen.size() || !chosen[i]; });
        // The first row of a value keeps it as it is: a value only it was chosen of is no news.
        if (at.empty() || (at.size() == 1 && at.front() == group.rows.front()))
            continue;
        if (!groups.empty())
            groups += "；";
        if (group.spellings.front().empty()) {
            groups += "空值";
        } else {
            for (std::size_t j = 0; j < group.spellings.size(); ++j)
                groups += (j ? "、“" : "“") + std::string(group.spellings[j]) + "”";
        }
        groups += group.spellings.size() > 1 ? "（文件名不区分大小写，第 " : "（第 ";
        for (std::size_t j = 0; j < at.size(); ++j)
            groups += (j ? "、" : "") + office::decimal(at[j] + 2);
        groups += " 行）→ ";
        for (std::size_t j = 0; j < at.size(); ++j)
            groups += (j ? "、" : "") + naming.stem + "-" + names[at[j]] + ".docx";
    }
    if (groups.empty())
        return {};
    return "提示：“" + std::string(name_key) + "”列中有相同的值，为了不互相覆盖，后面的行在文件名后加上了编号：" + groups;
}

} // namespace vandrel
