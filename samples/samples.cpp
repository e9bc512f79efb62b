#include "samples/samples.h"

#include "batch/errors.h"
#include "batch/show_info.h"
#include "office/platform.h"
#include "samples/rules_text.h"

#include <xlsxwriter.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace vandrel {

namespace {

std::string sample_template_path(const std::string& folder)
{
    return folder + "//示例word模板" + ".docx";
}

std::string sample_workbook_path(const std::string& folder)
{
    return folder + "//示例excel替换信息表" + ".xlsx";
}

struct SampleCell {
    const char* ref;
    std::string text;
};

std::vector<SampleCell> sample_cells()
{
    return {
        {"A1", "哦名称哦"},
        {"B1", "哦金额哦"},
        {"C1", "哦落款日期哦"},
        {"D1", "哦说明哦"},
        {"E1", "哦举例一哦"},
        {"F1", "哦举例二哦"},
        {"A2", "李四"},
        {"B2", "3000"},
        {"C2", "5月1日"},
        {"D2", "我是表格举例的说明，我在表格第4列，举例1和2都在我后面列，但是我在文档的最末尾进行了替换"},
        {"E2", std::string(rules::same_kind) + "。"},
        {"F2", "而如果##名称##这样混用的话，#是西文，名称二字是中文，程序无法进行识别，所以使用了哦名称哦来代替。"},
        {"A3", "王五"},
        {"B3", "4000"},
        {"C3", "5月1日"},
        {"D3", "我在示例文档-王五中生成1"},
        {"E3", "我在示例文档-王五中生成2"},
        {"F3", "我在示例文档-王五中生成3"},
    };
}

} // namespace

void make_muban(Ui& ui, const std::string& program_folder)
{
    make_word(ui, program_folder);
    show_info(ui, "已完成示例word模板，在本程序的根目录下");
    make_excel(ui, program_folder);
    show_info(ui, "已完成示例excel替换信息表，在本程序的根目录下");
}

void make_word(Ui& ui, const std::string& program_folder)
{
    const std::string path = sample_template_path(program_folder);
    show_info(ui, path);
    throw Failure("示例功能尚未完成");
}

void make_excel(Ui&, const std::string& program_folder)
{
    const std::string path = sample_workbook_path(program_folder);
    const std::filesystem::path target = office::u8path(path);
    const std::filesystem::path temp = office::temp_path_beside(target);
    const std::string temp_text = office::path_text(temp);

    lxw_workbook* workbook = workbook_new(temp_text.c_str());
    if (!workbook)
        throw Failure("示例excel替换信息表无法创建：" + path);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "替换信息");
    lxw_error status = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (const SampleCell& cell : sample_cells()) {
        if (status != LXW_NO_ERROR)
            break;
        status = worksheet_write_string(sheet, lxw_name_to_row(cell.ref), lxw_name_to_col(cell.ref),
                                        cell.text.c_str(), nullptr);
    }
    const lxw_error closed = workbook_close(workbook);
    if (status == LXW_NO_ERROR)
        status = closed;
    if (status != LXW_NO_ERROR) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw Failure("示例excel替换信息表无法写入：" + path + "（" + lxw_strerror(status) + "）");
    }
    try {
        office::atomic_replace(temp, target);
    } catch (const std::filesystem::filesystem_error& e) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw Failure("示例excel替换信息表无法保存：" + path + "（" + e.code().message() + "）");
    }
}

} // namespace vandrel
