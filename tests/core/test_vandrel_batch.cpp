// The headless program end to end: its standard output is the pane text, its exit status
// says what happened, and what it writes opens in a word processor.

#include "batch/batch.h"
#include "batch/options.h"
#include "office/docx_document.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <set>
#include <sys/wait.h>

namespace {

using namespace vandrel::test;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// The folder itself for an empty name.
std::string path_in(const TempDir& dir, const std::string& name)
{
    return name.empty() ? vandrel::office::path_text(dir.path()) : dir.file(name);
}

std::string quoted(const std::string& arg)
{
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command line in dir, capturing both streams.
Result shell(const TempDir& dir, const std::string& command)
{
    const std::string out = path_in(dir, ".stdout");
    const std::string err = path_in(dir, ".stderr");
    const int raw = std::system(("cd " + quoted(path_in(dir, "")) + " && " + command + " >" + quoted(out) +
                                 " 2>" + quoted(err))
                                    .c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    fs::remove(vandrel::office::u8path(out));
    fs::remove(vandrel::office::u8path(err));
    return r;
}

Result vandrel_batch(const TempDir& dir, const std::vector<std::string>& args)
{
    std::string command = quoted(std::string(VANDREL_BIN_DIR) + "/vandrel-batch");
    for (const auto& arg : args)
        command += " " + quoted(arg);
    return shell(dir, command);
}

std::set<std::string> listing(const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(vandrel::office::path_text(entry.path().filename()));
    return names;
}

std::string first_paragraph(const std::string& path)
{
    const vandrel::office::DocxDocument doc = vandrel::office::DocxDocument::open(path);
    return doc.paragraph_text(doc.paragraphs().at(0));
}

TEST(VandrelBatch, StandardOutputIsExactlyThePaneText)
{
    TempDir dir;
    const std::string docx = copy_fixture(dir, "writer-template.docx", "合同.docx");
    const std::string xlsx = dir.file("数据.xlsx");
    write_workbook(xlsx, {{"哦名称哦", "哦金额哦", "哦日期哦"}, {"李四", "3000", "5月1日"}, {"王五", "4000", ""}});

    const Result r = vandrel_batch(dir, {docx, xlsx});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // The same batch through the core, as the window runs it.
    TempDir again;
    RecordingUi ui;
    ui.word = copy_fixture(again, "writer-template.docx", "合同.docx");
    ui.excel = again.file("数据.xlsx");
    write_workbook(ui.excel, {{"哦名称哦", "哦金额哦", "哦日期哦"}, {"李四", "3000", "5月1日"}, {"王五", "4000", ""}});
    start_batch(ui);
    std::string expected = ui.pane;
    for (std::size_t at = expected.find(path_in(again, "")); at != std::string::npos;
         at = expected.find(path_in(again, "")))
        expected.replace(at, path_in(again, "").size(), path_in(dir, ""));
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(first_paragraph(dir.file("合同-李四.docx")), "尊敬的李四先生：");

    const Result verbose = vandrel_batch(dir, {"--verbose", docx, xlsx});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.out, r.out);
    EXPECT_TRUE(verbose.err.starts_with(docx + "\n" + xlsx + "\n" + std::string(30, '@') + "\n")) << verbose.err;
    EXPECT_NE(verbose.err.find("#已完成第1段替换:哦名称哦----->李四\n"), std::string::npos);
    EXPECT_NE(verbose.err.find("//****//已完成第1表格内替换:哦金额哦----->4000\n"), std::string::npos);
}

TEST(VandrelBatch, DateFormatByNameOrNumber)
{
    TempDir dir;
    write_docx(dir.file("模板.docx"), paragraph("哦日期哦"));
    const std::string xlsx = dir.file("数据.xlsx");
    lxw_workbook* workbook = workbook_new(xlsx.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "替换信息");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd hh:mm");
    lxw_datetime when = {2021, 5, 1, 12, 32, 0};
    worksheet_write_string(sheet, 0, 0, "哦名称哦", nullptr);
    worksheet_write_string(sheet, 0, 1, "哦日期哦", nullptr);
    worksheet_write_string(sheet, 1, 0, "甲", nullptr);
    worksheet_write_datetime(sheet, 1, 1, &when, date);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

    const struct {
        std::vector<std::string> option;
        std::string text;
    } cases[] = {
        {{}, "2021年05月01日"},
        {{"--date-format", "2"}, "2021年5月1日"},
        {{"--date-format", "yyyy-mm-dd"}, "2021-05-01"},
        {{"--date-format=13"}, "12:32"},
        {{"--date-format", "HH:MM(如12:32)"}, "12:32"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.option;
        args.push_back(dir.file("模板.docx"));
        args.push_back(xlsx);
        const Result r = vandrel_batch(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(first_paragraph(dir.file("模板-甲.docx")), c.text);
    }
}

TEST(VandrelBatch, UsageErrorsWriteNothingAndExitWithTwo)
{
    TempDir dir;
    write_docx(dir.file("模板.docx"), paragraph("哦名称哦"));
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"甲"}});
    const std::string docx = dir.file("模板.docx");
    const std::string xlsx = dir.file("数据.xlsx");
    const std::set<std::string> before = listing(dir);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {docx},
        {docx, xlsx, xlsx},
        {"--nope", docx, xlsx},
        {docx, xlsx, "--date-format"},
        {"--date-format", "14", docx, xlsx},
        {"--date-format", "0", docx, xlsx},
        {"--date-format", "yyyy年mm月", docx, xlsx},
        {"--instructions", docx},
        {"--make-samples"},
        {"--make-samples", dir.file("x"), "--instructions"},
        {"--instructions", "--all-parts"},
        {"--make-samples", dir.file("x"), "--join-split-keys"},
        {"--all-parts=1", docx, xlsx},
    };
    for (const auto& args : cases) {
        const Result r = vandrel_batch(dir, args);
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_TRUE(r.err.starts_with("vandrel-batch: ")) << shown << r.err;
        EXPECT_NE(r.err.find("usage: vandrel-batch"), std::string::npos) << shown;
    }
    EXPECT_EQ(listing(dir), before);
}

TEST(VandrelBatch, FailureExitsWithOneAndKeepsEarlierDocuments)
{
    TempDir dir;
    write_docx(dir.file("模板.docx"), paragraph("哦名称哦"));
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"甲"}, {"乙/丙"}});

    const Result missing = vandrel_batch(dir, {dir.file("没有.docx"), dir.file("数据.xlsx")});
    const std::string message =
        "Word 模板无法使用：文件不存在：" + dir.file("没有.docx") + "；已生成 0 个文件，第 2 行起的 2 个未生成";
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "#运行出错：" + message + "\n");
    EXPECT_EQ(missing.err, "vandrel-batch: " + message + "\n");

    const Result bad_name = vandrel_batch(dir, {dir.file("模板.docx"), dir.file("数据.xlsx")});
    EXPECT_EQ(bad_name.status, 1);
    EXPECT_NE(bad_name.out.find("#生成新文件：" + dir.file("模板-甲.docx") + "\n"), std::string::npos);
    EXPECT_TRUE(bad_name.out.ends_with("#运行出错：工作表“替换信息”第 3 行的“哦名称哦”值“乙/丙”不能用作文件名：含有“/”，"
                                       "文件只能生成在模板所在的文件夹中；已生成 1 个文件，第 3 行起的 1 个未生成\n"))
        << bad_name.out;
    EXPECT_EQ(first_paragraph(dir.file("模板-甲.docx")), "甲");

    const Result no_workbook = vandrel_batch(dir, {dir.file("模板.docx"), dir.file("没有.xlsx")});
    EXPECT_EQ(no_workbook.status, 1);
    EXPECT_TRUE(no_workbook.out.starts_with("#运行出错：")) << no_workbook.out;
}

TEST(VandrelBatch, RepeatedNamesAreNumberedAndListed)
{
    TempDir dir;
    write_docx(dir.file("工资条.docx"), paragraph("哦名称哦：哦金额哦"));
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦", "哦金额哦"}, {"张三", "1"}, {"李四", "2"}, {"张三", "3"}});
    const Result r = vandrel_batch(dir, {dir.file("工资条.docx"), dir.file("数据.xlsx")});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string hint = "#提示：“哦名称哦”列中有相同的值，为了不互相覆盖，后面的行在文件名后加上了编号："
                             "“张三”（第 2、4 行）→ 工资条-张三.docx、工资条-张三(2).docx\n";
    EXPECT_TRUE(r.out.starts_with(hint)) << r.out;
    EXPECT_TRUE(r.out.ends_with(hint + "#------------程序运行完成---------------\n")) << r.out;
    EXPECT_NE(r.out.find("#生成新文件：" + dir.file("工资条-张三(2).docx") + "\n"), std::string::npos);
    EXPECT_EQ(first_paragraph(dir.file("工资条-张三.docx")), "张三：1");
    EXPECT_EQ(first_paragraph(dir.file("工资条-张三(2).docx")), "张三：3");
}

TEST(VandrelBatch, HelpVersionAndInstructions)
{
    TempDir dir;
    const Result help = vandrel_batch(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: vandrel-batch")) << help.out;
    EXPECT_NE(help.out.find("13  HH:MM(如12:32)"), std::string::npos);
    for (const vandrel::OptionEntry& entry : vandrel::option_entries)
        EXPECT_NE(help.out.find("\n  " + std::string(entry.flag)), std::string::npos) << entry.flag;

    const Result version = vandrel_batch(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vandrel-batch " VANDREL_VERSION "\n");

    const Result text = vandrel_batch(dir, {"--instructions"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with("#\n")) << text.out;
    EXPECT_TRUE(text.out.ends_with("\n\n"));
}

TEST(VandrelBatch, SamplePairRunsThroughTheBatch)
{
    TempDir dir;
    const Result made = vandrel_batch(dir, {"--make-samples", path_in(dir, "")});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::string docx = path_in(dir, "") + "//示例word模板.docx";
    const std::string xlsx = path_in(dir, "") + "//示例excel替换信息表.xlsx";
    const Result r = vandrel_batch(dir, {docx, xlsx});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::string per_document = "#正在替换第 1 段落\n#正在替换第 2 段落\n#正在替换第 3 段落\n#正在替换第 4 段落\n"
                               "#正在替换第 1 表格\n";
    const std::string folder = path_in(dir, "") + "/";
    const std::string expected =
        per_document + "#生成新文件：" + folder + "示例word模板-李四.docx\n#共需生成2个替换后的新文件,已替换完成1个\n#" +
        std::string(30, '-') + "\n" + per_document + "#生成新文件：" + folder +
        "示例word模板-王五.docx\n#共需生成2个替换后的新文件,已替换完成2个\n#" + std::string(30, '-') +
        "\n#------------程序运行完成---------------\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_TRUE(fs::exists(vandrel::office::u8path(dir.file("示例word模板-李四.docx"))));
    EXPECT_TRUE(fs::exists(vandrel::office::u8path(dir.file("示例word模板-王五.docx"))));
}

TEST(VandrelBatch, MakeSamplesMakesAMissingFolderAndItsParents)
{
    TempDir dir;
    const std::string folder = dir.file("家/合并/示例");
    const Result made = vandrel_batch(dir, {"--make-samples", folder + "/"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_EQ(made.out, "#" + folder + "//示例word模板.docx\n#已完成示例word模板，在本程序的根目录下\n"
                        "#已完成示例excel替换信息表，在本程序的根目录下\n");
    EXPECT_TRUE(fs::is_regular_file(vandrel::office::u8path(folder + "/示例word模板.docx")));
    EXPECT_TRUE(fs::is_regular_file(vandrel::office::u8path(folder + "/示例excel替换信息表.xlsx")));

    // A file in the way of the folder: the failure names it after the path line.
    write_file(dir.file("文件"), "");
    const Result blocked = vandrel_batch(dir, {"--make-samples", dir.file("文件")});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.out, "#" + dir.file("文件") + "//示例word模板.docx\n#运行出错：无法创建文件夹：" + dir.file("文件") +
                               "（已有同名的文件）\n");
}

TEST(VandrelBatch, OutputsOpenInAWordProcessor)
{
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice (LibreOffice) is not installed, so the outputs were not opened in a word processor";
    TempDir dir;
    const std::string xlsx = dir.file("数据.xlsx");
    write_workbook(xlsx, {{"哦名称哦", "哦金额哦", "哦日期哦", "哦备注哦"},
                          {"李四", "3000", "5月1日", "第一行\n第二行\t& <尖括号>"}});
    const std::string writer = copy_fixture(dir, "writer-template.docx", "甲.docx");
    const std::string python = copy_fixture(dir, "python-docx-template.docx", "乙.docx");
    ASSERT_EQ(vandrel_batch(dir, {writer, xlsx}).status, 0);
    ASSERT_EQ(vandrel_batch(dir, {python, xlsx}).status, 0);

    const Result converted =
        shell(dir, "soffice -env:UserInstallation=file://" + path_in(dir, "") +
                       "/.lo-profile --headless --convert-to pdf 甲-李四.docx 乙-李四.docx");
    ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
    for (const char* name : {"甲-李四.pdf", "乙-李四.pdf"}) {
        const std::string pdf = name;
        ASSERT_TRUE(fs::exists(vandrel::office::u8path(dir.file(pdf)))) << pdf << converted.out << converted.err;
        if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
            const Result text = shell(dir, "pdftotext " + quoted(pdf) + " -");
            EXPECT_NE(text.out.find("李四"), std::string::npos) << pdf << text.out;
            EXPECT_NE(text.out.find("3000"), std::string::npos) << pdf << text.out;
        }
    }
}

TEST(VandrelBatch, CombinedDocumentOfTheSamplePair)
{
    TempDir dir;
    ASSERT_EQ(vandrel_batch(dir, {"--make-samples", path_in(dir, "")}).status, 0);
    const std::string docx = dir.file("示例word模板.docx");
    const std::string xlsx = dir.file("示例excel替换信息表.xlsx");
    const Result plain = vandrel_batch(dir, {docx, xlsx});
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    EXPECT_FALSE(fs::exists(vandrel::office::u8path(dir.file("示例word模板-全部.docx"))));

    // The same pane text after the line naming the option, with one more line before the
    // completion line.
    const Result combined = vandrel_batch(dir, {"--combined", docx, xlsx});
    ASSERT_EQ(combined.status, 0) << combined.out << combined.err;
    std::string expected = "#当前已打开的选项：同时生成合并文档\n" + plain.out;
    expected.insert(expected.rfind("#------------程序运行完成"), "#生成合并文档：" + dir.file("示例word模板-全部.docx") + "\n");
    EXPECT_EQ(combined.out, expected);

    const vandrel::office::DocxDocument document = vandrel::office::DocxDocument::open(dir.file("示例word模板-全部.docx"));
    std::vector<std::string> texts;
    for (const auto& p : document.paragraphs())
        texts.push_back(document.paragraph_text(p));
    ASSERT_GE(texts.size(), 6u);
    EXPECT_EQ(texts[1], "尊敬的李四（先生/女士）");
    EXPECT_EQ(texts[texts.size() / 2 + 1], "尊敬的王五（先生/女士）");
    // The combined document holds each row's document whole: its paragraphs and its table.
    const vandrel::office::DocxDocument row = vandrel::office::DocxDocument::open(dir.file("示例word模板-李四.docx"));
    EXPECT_EQ(texts.size(), 2 * row.paragraphs().size());
    EXPECT_EQ(document.tables().size(), 2 * row.tables().size());
}

} // namespace

namespace {

TEST(VandrelBatch, PdfBesideEachDocument)
{
    TempDir dir;
    write_docx(dir.file("通知.docx"), paragraph("致：哦名称哦"));
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"甲"}, {"乙"}, {"丙"}});
    const std::string docx = dir.file("通知.docx");
    const std::string xlsx = dir.file("数据.xlsx");

    // Without LibreOffice the documents are still written, and one line says what to install.
    const std::string bin = quoted(std::string(VANDREL_BIN_DIR) + "/vandrel-batch");
    const Result without = shell(dir, "PATH=/nonexistent " + bin + " --pdf " + quoted(docx) + " " + quoted(xlsx));
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_TRUE(without.out.ends_with("#生成 PDF 需要 LibreOffice：sudo apt install libreoffice-writer\n"
                                      "#------------程序运行完成---------------\n"))
        << without.out;
    for (const char* name : {"甲", "乙", "丙"})
        EXPECT_EQ(first_paragraph(dir.file(std::string("通知-") + name + ".docx")), std::string("致：") + name);
    EXPECT_FALSE(fs::exists(vandrel::office::u8path(dir.file("通知-甲.pdf"))));

    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice (LibreOffice) is not installed, so no PDF was made";
    const Result r = vandrel_batch(dir, {"--pdf", docx, xlsx});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("#正在生成 PDF：3/3\n#------------程序运行完成---------------\n")) << r.out;
    for (const char* name : {"甲", "乙", "丙"}) {
        const std::string pdf = dir.file(std::string("通知-") + name + ".pdf");
        EXPECT_TRUE(read_file(pdf).starts_with("%PDF-")) << pdf;
        // The text of the row is in the PDF, as LibreOffice laid it out.
        const Result text = shell(dir, "pdftotext " + quoted(pdf) + " -");
        if (text.status == 0) {
            EXPECT_NE(text.out.find(std::string("致：") + name), std::string::npos) << text.out;
        }
    }
}

TEST(VandrelBatch, PreviewWritesOnlyTheFirstRowAndNothingBesideTheTemplate)
{
    TempDir dir;
    write_docx(dir.file("通知.docx"), paragraph("致：哦名称哦"));
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"甲"}, {"乙"}});
    const std::set<std::string> before = listing(dir);
    const Result r = vandrel_batch(dir, {"--preview", "--pdf", dir.file("通知.docx"), dir.file("数据.xlsx")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(dir), before);
    const std::string head = "#预览文件：";
    const std::size_t at = r.out.rfind(head);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string path = r.out.substr(at + head.size(), r.out.size() - at - head.size() - 1);
    EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
    EXPECT_TRUE(path.ends_with("/通知-甲.docx")) << path;
    EXPECT_EQ(first_paragraph(path), "致：甲");
    // Only the first row, and no PDF: a preview is one document to look at.
    const fs::path folder = vandrel::office::u8path(path).parent_path();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_NE(r.out.find("共需生成1个替换后的新文件,已替换完成1个"), std::string::npos) << r.out;
    fs::remove_all(folder);

    const Result empty_table = [&] {
        write_workbook(dir.file("空.xlsx"), {{"哦名称哦"}});
        return vandrel_batch(dir, {"--preview", dir.file("通知.docx"), dir.file("空.xlsx")});
    }();
    EXPECT_NE(empty_table.out.find("#没有可预览的文件：工作表“替换信息”中没有数据行\n"), std::string::npos)
        << empty_table.out;
}

} // namespace

TEST(VandrelBatch, ExcelNumberFormatsFlag)
{
    TempDir dir;
    write_docx(dir.file("模板.docx"), paragraph("哦金额哦|哦比例哦|哦日期哦"));
    const std::string xlsx = dir.file("数据.xlsx");
    lxw_workbook* workbook = workbook_new(xlsx.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "替换信息");
    lxw_format* amount = workbook_add_format(workbook);
    format_set_num_format(amount, "#,##0.00");
    lxw_format* share = workbook_add_format(workbook);
    format_set_num_format(share, "0.0%");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_datetime when = {2021, 5, 1, 0, 0, 0};
    worksheet_write_string(sheet, 0, 0, "哦名称哦", nullptr);
    worksheet_write_string(sheet, 0, 1, "哦金额哦", nullptr);
    worksheet_write_string(sheet, 0, 2, "哦比例哦", nullptr);
    worksheet_write_string(sheet, 0, 3, "哦日期哦", nullptr);
    worksheet_write_number(sheet, 1, 0, 7, nullptr);
    worksheet_write_number(sheet, 1, 1, 3000, amount);
    worksheet_write_number(sheet, 1, 2, 0.125, share);
    worksheet_write_datetime(sheet, 1, 3, &when, date);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

    // The name's number gives the file name in the same text; dates keep the chosen format.
    const Result on = vandrel_batch(dir, {"--excel-number-formats", "--date-format", "5", dir.file("模板.docx"), xlsx});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(first_paragraph(dir.file("模板-7.docx")), "3,000.00|12.5%|2021-05-01");
    EXPECT_NE(on.out.find("模板-7.docx"), std::string::npos) << on.out;

    const Result off = vandrel_batch(dir, {"--date-format", "5", dir.file("模板.docx"), xlsx});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(first_paragraph(dir.file("模板-7.0.docx")), "3000.0|0.125|2021-05-01");
}
