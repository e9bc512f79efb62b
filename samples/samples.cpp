/*
 * Writes the two sample files, a Word template and an Excel workbook whose keys match. make_muban
 * picks the folder, and write_pair then makes the template before the workbook, logging a
 * completion line after each. make_word builds on blank_document_parts through DocxDocument and
 * saves it. make_excel writes with libxlsxwriter into an AtomicFile's temporary path and renames
 * it into place only after the workbook is closed without error. Each failure is thrown as a
 * Failure that names the path and the reason.
 */
#include "samples/samples.h"

#include "batch/errors.h"
#include "batch/show_info.h"
#include "office/atomic_file.h"
#include "office/docx_document.h"
#include "office/platform.h"
#include "samples/blank_document.h"
#include "samples/rules_text.h"

#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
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

// The last paragraph: one run whose line feeds become line breaks.
std::string sample_explanation()
{
    // The leading line feed becomes a line break, so the explanation starts one line below where
    // the paragraph begins.
    std::string t = "\n";
    t += "这里是使用其他标识符替换：\n";
    t += "1、比如：哦举例一哦\n";
    t += "2、再比如：哦举例二哦\n";
    t += "3、情况说明无所谓在表格的第几列，比如：哦说明哦\n";
    t += "\n\n\n";
    t += "下面再重复一遍核心的规则：\n";
    t += "1、" + std::string(rules::same_kind) + "；\n";
    t += "2、" + std::string(rules::mixed_markers) + "\n";
    t += "\n\n";
    for (std::string_view line : rules::ultimate)
        t += std::string(line) + "\n";
    return t;
}

// ref is an A1-style cell name, turned into row and column by lxw_name_to_row and lxw_name_to_col.
struct SampleCell {
    const char* ref;
    std::string text;
};

// Row 1 holds the keys and rows 2 and 3 hold one document each. A1 must be 哦名称哦, as
// rules::a1_and_sheet states, because that column names the output files. E2 repeats
// rules::same_kind, so the sample shows the same wording as the instructions.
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

// An empty folder means the current directory, and nothing is made for it. The error_code
// overloads keep is_directory and exists from throwing. Only create_directories' own error is
// reported, along with the case where a file stands where the folder should be.
void make_folder(const std::string& folder)
{
    const std::filesystem::path path = office::u8path(folder);
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(path, error))
        return;
    if (std::filesystem::exists(path, error))
        throw Failure("无法创建文件夹：" + folder + "（已有同名的文件）");
    std::filesystem::create_directories(path, error);
    if (error)
        throw Failure("无法创建文件夹：" + folder + "（" + office::io_error_text(error) + "）");
}

// Whether a file can be made in folder: tried, because permissions, read-only mounts and access
// lists all have a say. The probe is the template's temporary file, removed again at once.
bool can_write_into(const std::string& folder)
{
    // The unnamed ofstream is destroyed at the end of the full expression, so the file is closed
    // before probe's destructor removes the uncommitted temporary. If the folder does not exist
    // the open fails too, and the caller then falls back to the documents folder.
    const office::AtomicFile probe(office::u8path(sample_template_path(folder)));
    return std::ofstream(probe.temp_path(), std::ios::binary).is_open();
}

// where: the end of the two completion lines, after "在".
void write_pair(Log& log, const std::string& folder, const std::string& where)
{
    // The template is made before the workbook. If make_word throws, no workbook is written and no
    // completion line is logged.
    make_word(log, folder);
    show_info(log, "已完成示例word模板，在" + where);
    make_excel(log, folder);
    show_info(log, "已完成示例excel替换信息表，在" + where);
}

} // namespace

void make_muban(Log& log, const std::string& folder)
{
    write_pair(log, folder, "本程序的根目录下");
}

void make_muban(Log& log, const std::string& program_folder, const std::string& documents_folder)
{
    // With no documents folder there is nowhere else to go, so the program folder is used even if
    // the probe would fail, and a failure there surfaces from make_word.
    if (documents_folder.empty() || can_write_into(program_folder)) {
        make_muban(log, program_folder);
        return;
    }
    show_info(log, "本程序所在的文件夹不能写入：" + program_folder + "，示例文件改为写入文档文件夹：" + documents_folder);
    write_pair(log, documents_folder, "文件夹 " + documents_folder + " 中");
}

void make_word(Log& log, const std::string& folder)
{
    const std::string path = sample_template_path(folder);
    // The path is logged before the folder is made, so it is already in the pane when a failure
    // message follows.
    show_info(log, path);
    make_folder(folder);

    office::DocxDocument doc = office::DocxDocument::from_parts(blank_document_parts());
    doc.append_run(doc.append_paragraph(), "测试示例文档");
    doc.append_run(doc.append_paragraph(), "尊敬的哦名称哦（先生/女士）");

    // The two-by-two table spans the full text width, 11906 - 1800 - 1800 = 8306 twips, so its
    // columns fill the page between the margins.
    const pugi::xml_node table = doc.append_table(2, 2, blank_text_width_twips);
    doc.set_table_style(table, "Table Grid");
    doc.set_cell_text(doc.cell(table, 0, 0), "姓名");
    doc.set_cell_text(doc.cell(table, 0, 1), "应发工资");
    doc.set_cell_text(doc.cell(table, 1, 0), "哦名称哦");
    doc.set_cell_text(doc.cell(table, 1, 1), "哦金额哦");

    // The 27 spaces push the signature line toward the right side of the page, since the paragraph
    // has no alignment of its own.
    doc.append_run(doc.append_paragraph(), std::string(27, ' ') + "这里是落款日期：哦落款日期哦");
    doc.append_run(doc.append_paragraph(), sample_explanation());

    doc.save(path);
}

void make_excel(Log&, const std::string& folder)
{
    const std::string path = sample_workbook_path(folder);
    make_folder(folder);
    office::AtomicFile file(office::u8path(path));
    // The temporary path is turned into the system's narrow encoding because workbook_new takes a
    // C string path.
    const std::string temp_text = office::system_path_text(office::path_text(file.temp_path()));

    lxw_workbook* workbook = workbook_new(temp_text.c_str());
    if (!workbook)
        throw Failure("示例excel替换信息表无法创建：" + path);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "替换信息");
    // A missing sheet is recorded as a memory error, so the loop below writes nothing and the
    // close still runs.
    lxw_error status = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (const SampleCell& cell : sample_cells()) {
        // Stops at the first failed write; status then holds that error.
        if (status != LXW_NO_ERROR)
            break;
        status = worksheet_write_string(sheet, lxw_name_to_row(cell.ref), lxw_name_to_col(cell.ref),
                                        cell.text.c_str(), nullptr);
    }
    // workbook_close runs even after a failed write, so the workbook is freed either way. Its own
    // result is reported only when every write succeeded, so the first error is the one named.
    const lxw_error closed = workbook_close(workbook);
    if (status == LXW_NO_ERROR)
        status = closed;
    if (status != LXW_NO_ERROR)
        throw Failure("示例excel替换信息表无法写入：" + path + "（" + lxw_strerror(status) + "）");
    // commit renames the temporary over the target. On any earlier throw, the uncommitted
    // temporary is removed when file is destroyed.
    try {
        file.commit();
    } catch (const std::filesystem::filesystem_error& e) {
        throw Failure("示例excel替换信息表无法保存：" + path + "（" + office::io_error_text(e.code()) + "）");
    }
}

} // namespace vandrel
