#include "batch/batch.h"

#include "batch/errors.h"
#include "batch/output_name.h"
#include "batch/show_info.h"
#include "batch/substitution.h"
#include "batch/table_reader.h"
#include "office/docx_document.h"

#include <charconv>
#include <mutex>
#include <optional>

namespace vandrel {

namespace {

constexpr std::string_view word_prompt = "请选择 Word 文件路径";
constexpr std::string_view excel_prompt = "请选择 Excel 文件路径";
constexpr const char* sheet_name = "替换信息";
constexpr std::string_view name_key = "哦名称哦";

// Two batches never write at the same time: a second one waits for the first.
std::mutex batch_mutex;

bool not_chosen(const std::string& path, std::string_view prompt)
{
    return path.empty() || path == prompt;
}

std::string decimal(std::size_t n)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return std::string(digits, end);
}

std::string hex(std::uint32_t n)
{
    char digits[9];
    const auto end = std::to_chars(digits, digits + sizeof digits, n, 16).ptr;
    std::string out(digits, end);
    for (char& c : out)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return std::string(out.size() < 4 ? 4 - out.size() : 0, '0') + out;
}

// Where the user finds data row k: the header is row 1 of the sheet.
std::string sheet_row(std::size_t k)
{
    return std::string("工作表“") + sheet_name + "”第 " + decimal(k + 1) + " 行";
}

std::string row_line(const replace_dict& row)
{
    std::string line = "{";
    for (const auto& [key, value] : row) {
        if (line.size() > 1)
            line += ", ";
        line.append("'").append(key).append("': '").append(value).append("'");
    }
    return line + "}";
}

// A value that XML cannot carry would make a document no word processor opens.
void check_storable(const replace_dict& row, std::size_t k)
{
    for (const auto& [key, value] : row) {
        const std::size_t at = office::find_unstorable(value);
        if (at == std::string::npos)
            continue;
        const auto byte = static_cast<unsigned char>(value[at]);
        const std::string what = byte < 0x80 ? "控制字符 U+" + hex(byte) : "Word 文档不能保存的字符";
        throw Failure(sheet_row(k) + "“" + key + "”列的值含有" + what +
                      "，无法写入 Word 文档；请在 Excel 中删除这个字符后重试");
    }
}

office::DocxDocument open_template(const std::string& word_folder)
{
    try {
        return office::DocxDocument::open(word_folder);
    } catch (const Failure& e) {
        throw Failure(std::string("Word 模板无法使用：") + e.what());
    }
}

} // namespace

void func_start(Ui& ui)
{
    const std::string word_folder = ui.word_path();
    const std::string excel_folder = ui.excel_path();
    const bool no_word = not_chosen(word_folder, word_prompt);
    const bool no_excel = not_chosen(excel_folder, excel_prompt);
    if (no_word)
        show_info(ui, "请选择Word文件");
    if (no_excel)
        show_info(ui, "请选择Excel文件");
    if (no_word || no_excel)
        return;

    std::unique_lock lock(batch_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        show_info(ui, "提示：上一批文件还在生成，本批将等它完成后开始");
        lock.lock();
    }

    ui.diagnostic(word_folder);
    ui.diagnostic(excel_folder);
    const replace_dict_list table = getExcelData(ui, excel_folder, sheet_name);
    const OutputNaming naming = output_naming(word_folder);

    // The template is read once; every row starts from an untouched copy of it.
    std::optional<office::DocxDocument> word_template;
    std::size_t num = 0;
    std::size_t k = 0;
    for (const replace_dict& row : table) {
        ui.diagnostic(std::string(30, '@'));
        ui.diagnostic(row_line(row));
        num = table.size();
        ++k;

        const std::string* name = row.find(name_key);
        if (!name)
            throw Failure(std::string("工作表“") + sheet_name +
                          "”的第 1 行没有“哦名称哦”这一列：生成的每个文件都以这一列的值命名，请在第 1 行加上它");
        if (const std::string problem = file_name_problem(naming, *name); !problem.empty())
            throw Failure(sheet_row(k) + "的“哦名称哦”值“" + *name + "”不能用作文件名：" + problem);
        check_storable(row, k);
        const std::string new_word = output_path(naming, *name);

        if (!word_template) {
            word_template.emplace(open_template(word_folder));
            for (const std::string& hint : split_key_hints(*word_template, row))
                show_info(ui, hint);
        }
        office::DocxDocument document = word_template->clone();
        check_and_change(ui, document, row);
        document.save(new_word);

        show_info(ui, "生成新文件：" + new_word);
        show_info(ui, "共需生成" + decimal(num) + "个替换后的新文件,已替换完成" + decimal(k) + "个");
        show_info(ui, std::string(30, '-'));
    }
    show_info(ui, "------------程序运行完成---------------");
}

} // namespace vandrel
