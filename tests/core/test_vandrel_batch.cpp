// The headless program end to end: its standard output is the pane text, its exit status
// says what happened, and what it writes opens in a word processor.

#include "batch/batch.h"
#include "batch/options.h"
#include "office/docx_document.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sys/wait.h>

namespace {

using namespace vandrel::test;

// What one shell command left behind: its exit status, or -1 when it did not exit normally (for
// example, when a signal ended it), and the full bytes of its standard output and standard error.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// The folder itself for an empty name.
std::string path_in(const TempDir& dir, const std::string& name)
{
    // An empty name yields the folder's own path text, not a file inside it. Callers use this to
    // cd into the folder and to compare or rewrite printed paths.
    return name.empty() ? vandrel::office::path_text(dir.path()) : dir.file(name);
}

// Wraps an argument in single quotes for a POSIX shell. Each embedded quote is closed, escaped and
// reopened, so it's becomes 'it'\''s'. Spaces, CJK names and shell metacharacters then reach the
// program as one unchanged argument.
std::string quoted(const std::string& arg)
{
    // The opening quote. Inside single quotes the shell expands nothing, so only the quote
    // character itself needs the close-escape-reopen sequence in the loop.
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command line in dir, capturing both streams.
Result shell(const TempDir& dir, const std::string& command)
{
    // Both streams go to hidden files in the test folder. read_file then gets their exact bytes,
    // with no pipe to drain while the child is running.
    const std::string out = path_in(dir, ".stdout");
    const std::string err = path_in(dir, ".stderr");
    // std::system returns a wait status, not an exit code. The command runs after a cd into the
    // folder, so relative names in it, such as those in the parallel and soffice commands, resolve
    // there.
    const int raw = std::system(("cd " + quoted(path_in(dir, "")) + " && " + command + " >" + quoted(out) +
                                 " 2>" + quoted(err))
                                    .c_str());
    Result r;
    // WEXITSTATUS is meaningful only when WIFEXITED holds. A crash or a kill is reported as -1,
    // which no expected status matches.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    // The capture files are removed before returning. Tests that compare listing(dir) before and
    // after a run would otherwise see .stdout and .stderr, because directory_iterator lists dot
    // files too.
    fs::remove(vandrel::office::u8path(out));
    fs::remove(vandrel::office::u8path(err));
    return r;
}

Result vandrel_batch(const TempDir& dir, const std::vector<std::string>& args)
{
    // The binary is named by an absolute path under VANDREL_BIN_DIR. It is therefore found even
    // when a test changes PATH to hide LibreOffice.
    std::string command = quoted(std::string(VANDREL_BIN_DIR) + "/vandrel-batch");
    for (const auto& arg : args)
        command += " " + quoted(arg);
    return shell(dir, command);
}

// Only the direct entries of the folder, as bare file names. Folders such as the one named
// 通知-丁.docx are listed too, and nothing below them is.
std::set<std::string> listing(const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(vandrel::office::path_text(entry.path().filename()));
    return names;
}

std::string first_paragraph(const std::string& path)
{
    // at(0) throws when the document has no paragraphs, so a missing or empty output fails the
    // test instead of yielding text.
    const vandrel::office::DocxDocument doc = vandrel::office::DocxDocument::open(path);
    return doc.paragraph_text(doc.paragraphs().at(0));
}

// Runs one batch twice: through the binary here, and through start_batch with a RecordingUi in a
// second folder. The binary's standard output must equal the window's pane once folder paths are
// made to agree.
TEST(VandrelBatch, StandardOutputIsExactlyThePaneText)
{
    TempDir dir;
    const std::string docx = copy_fixture(dir, "writer-template.docx", "合同.docx");
    const std::string xlsx = dir.file("数据.xlsx");
    // The header row's markers are the keys the template holds. There are two data rows, and the
    // second row's date cell is empty.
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
    // The pane names the second folder. Each occurrence is replaced with the first folder's path,
    // so the only remaining difference would be real output.
    std::string expected = ui.pane;
    for (std::size_t at = expected.find(path_in(again, "")); at != std::string::npos;
         at = expected.find(path_in(again, "")))
        expected.replace(at, path_in(again, "").size(), path_in(dir, ""));
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(first_paragraph(dir.file("合同-李四.docx")), "尊敬的李四先生：");

    // --verbose must leave standard output as it was and put the extra trace on standard error.
    // The trace starts with the two input paths and a line of 30 '@', followed by per-replacement
    // lines for paragraphs and tables.
    const Result verbose = vandrel_batch(dir, {"--verbose", docx, xlsx});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.out, r.out);
    EXPECT_TRUE(verbose.err.starts_with(docx + "\n" + xlsx + "\n" + std::string(30, '@') + "\n")) << verbose.err;
    EXPECT_NE(verbose.err.find("#已完成第1段替换:哦名称哦----->李四\n"), std::string::npos);
    EXPECT_NE(verbose.err.find("//****//已完成第1表格内替换:哦金额哦----->4000\n"), std::string::npos);
}

// The date cell is written by libxlsxwriter as a real date with its own number format. The batch
// must render it from --date-format, given as a list number, a pattern, the --flag=value form, or
// the help's own label text.
TEST(VandrelBatch, DateFormatByNameOrNumber)
{
    TempDir dir;
    write_docx(dir.file("模板.docx"), paragraph("哦日期哦"));
    const std::string xlsx = dir.file("数据.xlsx");
    lxw_workbook* workbook = workbook_new(xlsx.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "替换信息");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd hh:mm");
    // libxlsxwriter's lxw_datetime order is year, month, day, hour, minute, seconds: 2021-05-01
    // 12:32:00. This is why format 13 shows 12:32.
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
    // Every case writes the same output name, 模板-甲.docx. Each check reads the file the current run
    // just overwrote.
    for (const auto& c : cases) {
        std::vector<std::string> args = c.option;
        args.push_back(dir.file("模板.docx"));
        args.push_back(xlsx);
        const Result r = vandrel_batch(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(first_paragraph(dir.file("模板-甲.docx")), c.text);
    }
}

// Each of these argument lists must be refused before any work. The run exits with 2, prints
// nothing on standard output, and starts standard error with the program prefix and the usage
// text. Valid format numbers end at 13, so 0 and 14 are refused, and a trailing --date-format
// lacks its value.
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
    // Nothing was created or removed in the folder by any refused run.
    EXPECT_EQ(listing(dir), before);
}

// A run-wide failure (missing template) and a row failure (a name with "/") both exit with 1. The
// pane line carries a #运行出错： prefix, standard error the vandrel-batch: prefix, and documents made
// before the bad row stay on disk.
TEST(VandrelBatch, FailureExitsWithOneAndKeepsEarlierDocuments)
{
    TempDir dir;
    write_docx(dir.file("模板.docx"), paragraph("哦名称哦"));
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"甲"}, {"乙/丙"}});

    const Result missing = vandrel_batch(dir, {dir.file("没有.docx"), dir.file("数据.xlsx")});
    // The sheet has data rows 2 and 3, so a failure before any document reports 0 made and 2 not
    // made, counted from row 2.
    const std::string message =
        "Word 模板无法使用：文件不存在：" + dir.file("没有.docx") + "；已生成 0 个文件，第 2 行起的 2 个未生成";
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "#运行出错：" + message + "\n");
    EXPECT_EQ(missing.err, "vandrel-batch: " + message + "\n");

    const Result bad_name = vandrel_batch(dir, {dir.file("模板.docx"), dir.file("数据.xlsx")});
    EXPECT_EQ(bad_name.status, 1);
    // Row 2 is made before row 3's name is refused. The summary then reports 1 made and 1 left,
    // counted from row 3.
    EXPECT_NE(bad_name.out.find("#生成新文件：" + dir.file("模板-甲.docx") + "\n"), std::string::npos);
    EXPECT_TRUE(bad_name.out.ends_with("#运行出错：工作表“替换信息”第 3 行的“哦名称哦”值“乙/丙”不能用作文件名：含有“/”，"
                                       "文件只能生成在模板所在的文件夹中；已生成 1 个文件，第 3 行起的 1 个未生成\n"))
        << bad_name.out;
    EXPECT_EQ(first_paragraph(dir.file("模板-甲.docx")), "甲");

    // A missing workbook is also a run failure; only the prefix of its message is pinned here.
    const Result no_workbook = vandrel_batch(dir, {dir.file("模板.docx"), dir.file("没有.xlsx")});
    EXPECT_EQ(no_workbook.status, 1);
    EXPECT_TRUE(no_workbook.out.starts_with("#运行出错：")) << no_workbook.out;
}

// Rows 2 and 4 both hold 张三. Row 4's file gets the suffix (2) so that it does not overwrite row
// 2's. The hint listing both rows appears at the start of the pane and again just before the
// completion line.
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
    // Each numbered file holds its own row's amount, which shows that the second 张三 did not
    // overwrite the first.
    EXPECT_EQ(first_paragraph(dir.file("工资条-张三.docx")), "张三：1");
    EXPECT_EQ(first_paragraph(dir.file("工资条-张三(2).docx")), "张三：3");
}

// Help and version go to standard output with status 0. Every flag in option_entries must appear
// at the start of a help line indented by two spaces.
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
    // VANDREL_VERSION is pasted in by string-literal concatenation, so it must expand to a string
    // literal.
    EXPECT_EQ(version.out, "vandrel-batch " VANDREL_VERSION "\n");

    const Result text = vandrel_batch(dir, {"--instructions"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with("#\n")) << text.out;
    EXPECT_TRUE(text.out.ends_with("\n\n"));
}

// --make-samples writes a template and a workbook into the folder, and running the batch over them
// must give exactly this pane. Each of the two rows yields four paragraph lines and one table
// line, a file line, a count line and a 30-dash separator.
TEST(VandrelBatch, SamplePairRunsThroughTheBatch)
{
    TempDir dir;
    const Result made = vandrel_batch(dir, {"--make-samples", path_in(dir, "")});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    // The doubled slash is kept as given; the path still names the file in the folder.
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

// A missing folder is created along with its missing parents before the samples are written. The
// first pane line names the template's path.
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
    // A regular file stands where the folder should be. The run fails with 1 after printing the
    // path line, and the message says a file of that name exists.
    const Result blocked = vandrel_batch(dir, {"--make-samples", dir.file("文件")});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.out, "#" + dir.file("文件") + "//示例word模板.docx\n#运行出错：无法创建文件夹：" + dir.file("文件") +
                               "（已有同名的文件）\n");
}

// Checks that a word processor can open the outputs by converting them to PDF with LibreOffice.
// The check is skipped when soffice is not on PATH.
TEST(VandrelBatch, OutputsOpenInAWordProcessor)
{
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice (LibreOffice) is not installed, so the outputs were not opened in a word processor";
    TempDir dir;
    const std::string xlsx = dir.file("数据.xlsx");
    // The note value carries a newline, a tab, an ampersand and angle brackets. All of these need
    // special handling in the document's XML.
    write_workbook(xlsx, {{"哦名称哦", "哦金额哦", "哦日期哦", "哦备注哦"},
                          {"李四", "3000", "5月1日", "第一行\n第二行\t& <尖括号>"}});
    // Two template fixtures from different producers, both filled from the same row.
    const std::string writer = copy_fixture(dir, "writer-template.docx", "甲.docx");
    const std::string python = copy_fixture(dir, "python-docx-template.docx", "乙.docx");
    ASSERT_EQ(vandrel_batch(dir, {writer, xlsx}).status, 0);
    ASSERT_EQ(vandrel_batch(dir, {python, xlsx}).status, 0);

    // -env:UserInstallation gives LibreOffice a throwaway profile inside the test folder. The
    // conversion then does not depend on, or change, the user's own profile.
    const Result converted =
        shell(dir, "soffice -env:UserInstallation=file://" + path_in(dir, "") +
                       "/.lo-profile --headless --convert-to pdf 甲-李四.docx 乙-李四.docx");
    ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
    for (const char* name : {"甲-李四.pdf", "乙-李四.pdf"}) {
        const std::string pdf = name;
        ASSERT_TRUE(fs::exists(vandrel::office::u8path(dir.file(pdf)))) << pdf << converted.out << converted.err;
        // pdftotext is optional. Without it, only the existence of each PDF is checked.
        if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
            const Result text = shell(dir, "pdftotext " + quoted(pdf) + " -");
            EXPECT_NE(text.out.find("李四"), std::string::npos) << pdf << text.out;
            EXPECT_NE(text.out.find("3000"), std::string::npos) << pdf << text.out;
        }
    }
}

// Runs the sample pair without and then with --combined. Only the second run may write the -全部
// document, and its pane equals the first run's pane plus a leading option line and a line naming
// the combined file.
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
    // The combined-file line goes right before the completion line. rfind finds that line at the
    // end of the pane.
    expected.insert(expected.rfind("#------------程序运行完成"), "#生成合并文档：" + dir.file("示例word模板-全部.docx") + "\n");
    EXPECT_EQ(combined.out, expected);

    const vandrel::office::DocxDocument document = vandrel::office::DocxDocument::open(dir.file("示例word模板-全部.docx"));
    std::vector<std::string> texts;
    for (const auto& p : document.paragraphs())
        texts.push_back(document.paragraph_text(p));
    ASSERT_GE(texts.size(), 6u);
    EXPECT_EQ(texts[1], "尊敬的李四（先生/女士）");
    // With n paragraphs per row document, the combined document holds 2n. Index 1 is the first
    // row's second paragraph, and size/2+1 = n+1 is the second row's, the greeting in both.
    EXPECT_EQ(texts[texts.size() / 2 + 1], "尊敬的王五（先生/女士）");
    // The combined document holds each row's document whole: its paragraphs and its table.
    const vandrel::office::DocxDocument row = vandrel::office::DocxDocument::open(dir.file("示例word模板-李四.docx"));
    EXPECT_EQ(texts.size(), 2 * row.paragraphs().size());
    EXPECT_EQ(document.tables().size(), 2 * row.tables().size());
}

} // namespace

namespace {

// --pdf asks for a PDF beside each document. First, PATH=/nonexistent hides soffice for that one
// process. The three documents must still be written with status 0, no PDF may appear, and one
// line must say what to install.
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
    // With LibreOffice present, each of the three rows gets a PDF. A single progress line reports
    // 3/3, and every file starts with the %PDF- header.
    const Result r = vandrel_batch(dir, {"--pdf", docx, xlsx});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("#正在生成 PDF：3/3\n#------------程序运行完成---------------\n")) << r.out;
    for (const char* name : {"甲", "乙", "丙"}) {
        const std::string pdf = dir.file(std::string("通知-") + name + ".pdf");
        EXPECT_TRUE(read_file(pdf).starts_with("%PDF-")) << pdf;
        // The text of the row is in the PDF, as LibreOffice laid it out.
        const Result text = shell(dir, "pdftotext " + quoted(pdf) + " -");
        // pdftotext may be missing, in which case its status is nonzero and the text check is
        // skipped.
        if (text.status == 0) {
            EXPECT_NE(text.out.find(std::string("致：") + name), std::string::npos) << text.out;
        }
    }
}

// --preview writes the first row's document elsewhere and names it in a last #预览文件： line. The test
// folder's listing must not change, even with --pdf.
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
    // The path runs from after the label to just before the final newline. For out
    // "...#预览文件：/t/通知-甲.docx\n", the length is everything after the label minus one byte.
    const std::string path = r.out.substr(at + head.size(), r.out.size() - at - head.size() - 1);
    EXPECT_TRUE(r.out.ends_with("\n")) << r.out;
    EXPECT_TRUE(path.ends_with("/通知-甲.docx")) << path;
    EXPECT_EQ(first_paragraph(path), "致：甲");
    // Only the first row, and no PDF: a preview is one document to look at.
    const fs::path folder = vandrel::office::u8path(path).parent_path();
    // The preview folder holds exactly one entry: the document for row 2, with no PDF beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_NE(r.out.find("共需生成1个替换后的新文件,已替换完成1个"), std::string::npos) << r.out;
    // The preview folder lies outside the TempDir, so it is removed here by hand.
    fs::remove_all(folder);

    const Result empty_table = [&] {
        // A sheet with only its header row leaves nothing to preview, and the pane says so.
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
    // The name cell is a number, so the output file name also shows which rendering was used.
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
    // The second run writes 模板-7.0.docx beside the first run's 模板-7.docx, so each check reads its
    // own run's file.
    EXPECT_EQ(first_paragraph(dir.file("模板-7.0.docx")), "3000.0|0.125|2021-05-01");
}

namespace {

// A sheet whose repeated names fall into different pieces of it.
const std::vector<std::vector<std::string>> repeated_names_sheet = {
    {"哦名称哦", "哦金额哦"}, {"张三", "1"}, {"李四", "2"}, {"王五", "3"}, {"张三", "4"},
    {"赵六", "5"},          {"张三", "6"}, {"李四", "7"}, {"张三(2)", "8"},
};

// Every document of the folder but the template, by name, with its bytes.
std::map<std::string, std::string> documents(const TempDir& dir, const std::string& template_name = "工资条.docx")
{
    // Maps every .docx except the template to its bytes. A byte-for-byte match requires repeated
    // runs to produce identical documents.
    std::map<std::string, std::string> out;
    for (const std::string& name : listing(dir))
        if (name.ends_with(".docx") && name != template_name)
            out[name] = read_file(dir.file(name));
    return out;
}

// The template and the workbook of repeated_names_sheet in dir.
void write_repeated_names_pair(const TempDir& dir)
{
    // The two folder-filling steps shared by the row-choice tests. In sheet row numbers, 张三 sits
    // at rows 2, 5 and 7, 李四 at rows 3 and 8, and row 9 holds the literal name 张三(2).
    copy_fixture(dir, "writer-template.docx", "工资条.docx");
    write_workbook(dir.file("数据.xlsx"), repeated_names_sheet);
}

} // namespace

// A whole run makes 8 documents. Runs of --rows 2-3, 8-,4-6 and 7 in one folder cover rows 2 to 9
// exactly once, and must yield the same 8 files with the same bytes. The open range 8- reaches the
// last row.
TEST(VandrelBatch, RowsAddUpToTheWholeRunFileForFile)
{
    TempDir whole;
    write_repeated_names_pair(whole);
    ASSERT_EQ(vandrel_batch(whole, {whole.file("工资条.docx"), whole.file("数据.xlsx")}).status, 0);
    const std::map<std::string, std::string> expected = documents(whole);
    ASSERT_EQ(expected.size(), 8u);

    TempDir pieces;
    write_repeated_names_pair(pieces);
    // The hint on repeated names speaks of the rows made: of each value, the chosen rows that were
    // numbered (none in 2-3, where each value is at its first row).
    const std::string repeated = "#提示：“哦名称哦”列中有相同的值，为了不互相覆盖，后面的行在文件名后加上了编号：";
    // Row 9 takes 张三(2) for itself, so 张三 at row 5 becomes 张三(3) and at row 7 becomes 张三(4). Each
    // hint lists only the numbered rows among those chosen.
    const std::pair<const char*, std::string> lists[] = {
        {"2-3", ""},
        {"8-,4-6", repeated + "“张三”（第 5 行）→ 工资条-张三(3).docx；“李四”（第 8 行）→ 工资条-李四(2).docx\n"},
        {"7", repeated + "“张三”（第 7 行）→ 工资条-张三(4).docx\n"}};
    for (const auto& [list, hint] : lists) {
        const Result r = vandrel_batch(pieces, {"--rows", list, pieces.file("工资条.docx"), pieces.file("数据.xlsx")});
        EXPECT_EQ(r.status, 0) << list << r.err;
        if (hint.empty())
            EXPECT_EQ(r.out.find(repeated), std::string::npos) << list << r.out;
        else
            EXPECT_NE(r.out.find(hint), std::string::npos) << list << r.out;
    }
    EXPECT_EQ(documents(pieces), expected);

    // Row 7's 张三 is 张三(4) whether or not rows 2 and 5 are made (row 9 holds 张三(2) itself);
    // the count line counts the chosen rows.
    TempDir one;
    write_repeated_names_pair(one);
    // Choosing rows 7 and 9 alone still yields 张三(4) for row 7. Numbering depends on the whole
    // sheet, not on which rows were chosen.
    const Result r = vandrel_batch(one, {"--rows=7,9", one.file("工资条.docx"), one.file("数据.xlsx")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(documents(one), (std::map<std::string, std::string>{{"工资条-张三(4).docx", expected.at("工资条-张三(4).docx")},
                                                                  {"工资条-张三(2).docx", expected.at("工资条-张三(2).docx")}}));
    // The count lines count chosen rows: 2 in all, so the run reports 1 of 2 and then 2 of 2.
    EXPECT_NE(r.out.find("#共需生成2个替换后的新文件,已替换完成1个\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("#共需生成2个替换后的新文件,已替换完成2个\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("#------------程序运行完成---------------\n")) << r.out;
}

// Each --rows value that cannot be made is a usage error: status 2, empty standard output,
// standard error starting with the exact problem and then the usage text. Checked against the
// 9-row sheet, the cases cover row 1 (the header), rows past 9, reversed ranges, bad separators,
// an empty list, and --rows together with --preview.
TEST(VandrelBatch, RowsThatCannotBeMadeAreAUsageErrorAndNothingIsWritten)
{
    TempDir dir;
    write_repeated_names_pair(dir);
    const std::set<std::string> before = listing(dir);
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--rows", "1-5"}, "--rows: “1-5”：第 1 行是各列的字段名，数据从第 2 行开始"},
        {{"--rows", "2-10"}, "--rows: 工作表“替换信息”只到第 9 行，没有第 10 行（要生成的行：2-10）"},
        {{"--rows", "12-"}, "--rows: 工作表“替换信息”只到第 9 行，没有第 12 行（要生成的行：12-）"},
        {{"--rows", "5-3"}, "--rows: “5-3”：范围的起始行大于结束行，请写成 3-5"},
        {{"--rows", "2;3"}, "--rows: “2;3”不是行号或行号范围（例如 2-50,75,80-90）"},
        {{"--rows="}, "--rows: 没有给出要生成的行（例如 2-50,75,80-90）"},
        {{"--rows", "2", "--preview"}, "--preview makes the first row only: --rows does not go with it"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(dir.file("工资条.docx"));
        args.push_back(dir.file("数据.xlsx"));
        const Result r = vandrel_batch(dir, args);
        EXPECT_EQ(r.status, 2) << c.args.front();
        EXPECT_EQ(r.out, "") << c.args.front();
        EXPECT_TRUE(r.err.starts_with("vandrel-batch: " + c.problem + "\nusage: vandrel-batch")) << r.err;
    }
    // --rows with no value and no files is also refused with 2.
    EXPECT_EQ(vandrel_batch(dir, {"--rows"}).status, 2);
    EXPECT_EQ(listing(dir), before);
}

namespace {

// The paragraph texts of a document.
std::vector<std::string> paragraph_texts(const std::string& path)
{
    const vandrel::office::DocxDocument document = vandrel::office::DocxDocument::open(path);
    std::vector<std::string> texts;
    for (const auto& p : document.paragraphs())
        texts.push_back(document.paragraph_text(p));
    return texts;
}

// Bad rows at the start, in the middle and at the end: names that cannot be file names, a value
// no document can hold, and a document that cannot be saved (a folder has its name).
void write_bad_rows_pair(const TempDir& dir)
{
    // A folder with the name row 6's document would take means saving 丁 fails. Rows 2 and 8 hold
    // "/" in the name, row 4's note holds the control character U+0001, and rows 3, 5 and 7 are
    // good.
    fs::create_directory(vandrel::office::u8path(dir.file("通知-丁.docx")));
    write_docx(dir.file("通知.docx"), paragraph("致：哦名称哦哦备注哦"));
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦", "哦备注哦"},
                                           {"a/b", ""},
                                           {"甲", ""},
                                           {"乙", std::string("x\x01y")},
                                           {"丙", ""},
                                           {"丁", ""},
                                           {"戊", ""},
                                           {"e/f", ""}});
}

} // namespace

// With --keep-going, rows 2, 4, 6 and 8 each print their failure marked as skipped, and the good
// rows 3, 5 and 7 are made. The run still exits with 1, and the closing summary appears on both
// streams.
TEST(VandrelBatch, KeepGoingSkipsFailedRowsAndListsThemAtTheEnd)
{
    TempDir dir;
    write_bad_rows_pair(dir);
    const Result r = vandrel_batch(dir, {"--keep-going", dir.file("通知.docx"), dir.file("数据.xlsx")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vandrel-batch: 已生成 3 个文件，第 2、4、6、8 行未生成\n");
    for (const std::string& line : std::vector<std::string>{
             "#运行出错：第 2 行的“哦名称哦”值“a/b”不能用作文件名：含有“/”，文件只能生成在模板所在的文件夹中（已跳过这一行）\n",
             "#运行出错：第 4 行“哦备注哦”列的值含有控制字符 U+0001，无法写入 Word 文档；请在 Excel 中删除这个字符后重试"
             "（已跳过这一行）\n",
             "#运行出错：第 6 行：无法保存文件：" + dir.file("通知-丁.docx") + "（已有同名的文件夹）（已跳过这一行）\n",
             "#共需生成7个替换后的新文件,已替换完成3个\n",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    EXPECT_TRUE(r.out.ends_with("#运行出错：第 8 行的“哦名称哦”值“e/f”不能用作文件名：含有“/”，文件只能生成在模板所在的"
                                "文件夹中（已跳过这一行）\n#运行出错：已生成 3 个文件，第 2、4、6、8 行未生成\n"))
        << r.out;
    // 通知-丁.docx in the listing is the folder made beforehand, not a document.
    EXPECT_EQ(listing(dir),
              (std::set<std::string>{"通知.docx", "数据.xlsx", "通知-甲.docx", "通知-丙.docx", "通知-丁.docx", "通知-戊.docx"}));
    EXPECT_EQ(first_paragraph(dir.file("通知-丙.docx")), "致：丙");

    // Without the option the first bad row ends the batch, as ever.
    TempDir plain;
    write_bad_rows_pair(plain);
    // Without --keep-going, row 2's bad name ends the run before anything is written. That leaves
    // 0 made and 7 not made, counted from row 2.
    const Result stops = vandrel_batch(plain, {plain.file("通知.docx"), plain.file("数据.xlsx")});
    EXPECT_EQ(stops.status, 1);
    EXPECT_TRUE(stops.out.ends_with("；已生成 0 个文件，第 2 行起的 7 个未生成\n")) << stops.out;
    EXPECT_EQ(listing(plain), (std::set<std::string>{"通知.docx", "数据.xlsx", "通知-丁.docx"}));

    // Chosen rows and failed rows together.
    TempDir some;
    write_bad_rows_pair(some);
    // Of rows 4 and 5, row 4 fails on its control character and row 5 is made. The summary counts
    // only chosen rows.
    const Result chosen =
        vandrel_batch(some, {"--keep-going", "--rows", "4-5", some.file("通知.docx"), some.file("数据.xlsx")});
    EXPECT_EQ(chosen.status, 1);
    EXPECT_TRUE(chosen.out.ends_with("#运行出错：已生成 1 个文件，第 4 行未生成\n")) << chosen.out;
    EXPECT_EQ(listing(some), (std::set<std::string>{"通知.docx", "数据.xlsx", "通知-丙.docx", "通知-丁.docx"}));

    // Without the option, the rows chosen past the bad names are made and no hint foretells a
    // stop at a row that is not made.
    TempDir past;
    write_bad_rows_pair(past);
    // Rows 3 and 5 are both good, so the run succeeds. No warning foretells a stop at a bad row,
    // because none of the bad rows was chosen.
    const Result made = vandrel_batch(past, {"--rows", "3,5", past.file("通知.docx"), past.file("数据.xlsx")});
    EXPECT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(made.out.find("批处理会在第"), std::string::npos) << made.out;
    EXPECT_EQ(listing(past), (std::set<std::string>{"通知.docx", "数据.xlsx", "通知-甲.docx", "通知-丙.docx", "通知-丁.docx"}));
}

// Failures that concern the whole batch, a workbook without the name column or a missing template,
// end the run at once even with --keep-going. The pane is just the option line and the error.
TEST(VandrelBatch, KeepGoingStillEndsAtOnceWhenTheWholeBatchFails)
{
    TempDir dir;
    write_docx(dir.file("通知.docx"), paragraph("致：哦姓名哦"));
    write_workbook(dir.file("无名称列.xlsx"), {{"哦姓名哦"}, {"甲"}, {"乙"}});
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"甲"}, {"乙"}});
    const struct {
        std::string word, excel, message;
    } cases[] = {
        {dir.file("通知.docx"), dir.file("无名称列.xlsx"),
         "#运行出错：工作表“替换信息”的第 1 行没有“哦名称哦”这一列：生成的每个文件都以这一列的值命名，请在第 1 行加上它"
         "；已生成 0 个文件，第 2 行起的 2 个未生成\n"},
        {dir.file("没有.docx"), dir.file("数据.xlsx"),
         "#运行出错：Word 模板无法使用：文件不存在：" + dir.file("没有.docx") + "；已生成 0 个文件，第 2 行起的 2 个未生成\n"},
    };
    for (const auto& c : cases) {
        const Result r = vandrel_batch(dir, {"--keep-going", c.word, c.excel});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "#当前已打开的选项：出错时跳过该行继续\n" + c.message);
    }
    // None of the failing runs wrote anything.
    EXPECT_EQ(listing(dir), (std::set<std::string>{"通知.docx", "无名称列.xlsx", "数据.xlsx"}));
}

// With --keep-going and --combined, the combined document holds only the rows made. Its pane line
// gives that count and the rows left out.
TEST(VandrelBatch, KeepGoingWithTheCombinedDocumentAndPdfs)
{
    TempDir dir;
    write_bad_rows_pair(dir);
    const Result r = vandrel_batch(dir, {"--keep-going", "--combined", dir.file("通知.docx"), dir.file("数据.xlsx")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("#生成合并文档：" + dir.file("通知-全部.docx") + "（只含已生成的 3 个文件，第 2、4、6、8 行未生成）\n"),
              std::string::npos)
        << r.out;
    // The rows made, each from a new page, and the last one ends the document with its section.
    EXPECT_EQ(paragraph_texts(dir.file("通知-全部.docx")), (std::vector<std::string>{"致：甲", "致：丙", "致：戊"}));
    const std::string body = part(dir.file("通知-全部.docx"), "word/document.xml");
    // Three section properties, one per row document, and the last one closes the body. This is
    // what the expected </w:sectPr></w:body> sequence shows.
    EXPECT_EQ(count(body, "<w:sectPr"), 3u) << body;
    EXPECT_NE(body.find("</w:sectPr></w:body>"), std::string::npos) << body;

    // Every row fails: no combined document.
    TempDir none;
    write_docx(none.file("通知.docx"), paragraph("致：哦名称哦"));
    // Both rows have names containing "/", so nothing is made and a line reports that no combined
    // document was made.
    write_workbook(none.file("数据.xlsx"), {{"哦名称哦"}, {"a/b"}, {"c/d"}});
    const Result failed = vandrel_batch(none, {"--keep-going", "--combined", none.file("通知.docx"), none.file("数据.xlsx")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.out.ends_with("#未生成合并文档：" + none.file("通知-全部.docx") +
                                     "\n#运行出错：已生成 0 个文件，第 2、3 行未生成\n"))
        << failed.out;
    EXPECT_EQ(listing(none), (std::set<std::string>{"通知.docx", "数据.xlsx"}));

    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice (LibreOffice) is not installed, so no PDF was made";
    // One LibreOffice process for the four PDFs.
    const Result pdf = vandrel_batch(
        dir, {"--keep-going", "--combined", "--pdf", "--jobs", "1", dir.file("通知.docx"), dir.file("数据.xlsx")});
    EXPECT_EQ(pdf.status, 1);
    EXPECT_TRUE(pdf.out.ends_with("#正在生成 PDF：4/4（其中 1 个是合并文档的）\n#运行出错：已生成 3 个文件，第 2、4、6、8 行未生成\n")) << pdf.out;
    for (const char* name : {"甲", "丙", "戊", "全部"})
        EXPECT_TRUE(read_file(dir.file(std::string("通知-") + name + ".pdf")).starts_with("%PDF-")) << name;
}

namespace {

// command -v exits with 0 only when the shell can find soffice.
bool soffice_installed()
{
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

// The workbook of the conversions: text only, so that every format keeps it as it is.
const std::vector<std::vector<std::string>> conversion_sheet = {
    {"哦名称哦", "哦金额哦", "哦日期哦"}, {"李四", "3000", "5月1日"}, {"王五", "004000", ""}};

} // namespace

// With PATH hiding LibreOffice, --convert fails with 1 on any non-OOXML input and names the
// package to install. 数据.et is plain text and is never read. In the third case 模板.docx does not
// exist, yet the workbook's need for LibreOffice is what gets reported.
TEST(VandrelBatch, ConvertWithoutLibreOfficeSaysWhatToInstall)
{
    TempDir dir;
    copy_fixture(dir, "writer-template.docx", "合同.doc");
    write_workbook(dir.file("数据.xlsx"), conversion_sheet);
    write_file(dir.file("数据.et"), "not read");
    const std::string bin = quoted(std::string(VANDREL_BIN_DIR) + "/vandrel-batch");
    const std::set<std::string> before = listing(dir);
    const struct {
        std::string word, excel, line;
    } cases[] = {
        {dir.file("合同.doc"), dir.file("数据.xlsx"), "#运行出错：打开 .doc 文件需要 LibreOffice：sudo apt install libreoffice-writer\n"},
        {dir.file("合同.doc"), dir.file("数据.et"), "#运行出错：打开 .doc 文件需要 LibreOffice：sudo apt install libreoffice-writer\n"},
        {dir.file("模板.docx"), dir.file("数据.et"), "#运行出错：打开 .et 文件需要 LibreOffice：sudo apt install libreoffice-calc\n"},
    };
    for (const auto& c : cases) {
        const Result r = shell(dir, "PATH=/nonexistent " + bin + " --convert " + quoted(c.word) + " " + quoted(c.excel));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "#当前已打开的选项：打开其他格式\n" + c.line);
    }
    // Refused conversions leave the folder as it was.
    EXPECT_EQ(listing(dir), before);
}

TEST(VandrelBatch, ConvertReadsTheOldFormatsAsTheirOfficeOpenXmlOriginals)
{
    if (!soffice_installed())
        GTEST_SKIP() << "soffice (LibreOffice) is not installed, so nothing was converted";
    // The originals, and the whole run over them.
    TempDir original;
    copy_fixture(original, "writer-template.docx", "合同.docx");
    write_workbook(original.file("数据.xlsx"), conversion_sheet);
    ASSERT_EQ(vandrel_batch(original, {original.file("合同.docx"), original.file("数据.xlsx")}).status, 0);
    const std::map<std::string, std::string> expected = documents(original, "合同.docx");
    ASSERT_EQ(expected.size(), 2u);

    // Every older format made from them by LibreOffice, one conversion after another on one
    // profile; .wps and .et are WPS's names for Word's and Excel's binary formats. LibreOffice
    // started several times at once, on a loaded machine, runs into the batch's conversion limit.
    TempDir made;
    fs::copy_file(vandrel::office::u8path(original.file("合同.docx")), vandrel::office::u8path(made.file("合同.docx")));
    fs::copy_file(vandrel::office::u8path(original.file("数据.xlsx")), vandrel::office::u8path(made.file("数据.xlsx")));
    std::string commands;
    const std::pair<const char*, const char*> formats[] = {
        {"doc", "合同.docx"}, {"odt", "合同.docx"}, {"rtf", "合同.docx"}, {"xls", "数据.xlsx"}, {"ods", "数据.xlsx"},
        {"csv:Text - txt - csv (StarCalc):44,34,76", "数据.xlsx"}};
    // The commands are chained with && onto one profile, so they run one at a time and the chain
    // stops at the first failure. Each appends its output to log.txt for the failure message.
    for (const auto& [format, from] : formats)
        commands += "soffice -env:UserInstallation=file://" + made.file("profile") +
                    " --headless --norestore --convert-to " + quoted(format) + " " + quoted(from) + " >>log.txt 2>&1 && ";
    // The trailing true completes the chain that ends in &&.
    ASSERT_EQ(shell(made, commands + "true").status, 0) << read_file(made.file("log.txt"));
    for (const char* name : {"合同.doc", "合同.odt", "合同.rtf", "数据.xls", "数据.ods", "数据.csv"})
        ASSERT_TRUE(fs::exists(vandrel::office::u8path(made.file(name)))) << name << read_file(made.file("log.txt"));
    // The .wps and .et files are byte copies of the .doc and .xls.
    fs::copy_file(vandrel::office::u8path(made.file("合同.doc")), vandrel::office::u8path(made.file("合同.wps")));
    fs::copy_file(vandrel::office::u8path(made.file("数据.xls")), vandrel::office::u8path(made.file("数据.et")));
    // iconv writes the file itself: the shell's own redirection of standard output comes last.
    ASSERT_EQ(shell(made, "iconv -f UTF-8 -t GB18030 -o 数据-gb.csv 数据.csv").status, 0);
    const std::string gb = read_file(made.file("数据-gb.csv"));
    ASSERT_NE(gb.find("\xC0\xEE\xCB\xC4"), std::string::npos) << "李四 in GB18030";
    // The GB18030 copy must differ from the UTF-8 one, so the run really tests reading another
    // encoding.
    ASSERT_NE(gb, read_file(made.file("数据.csv")));

    // Each run in a folder of its own, one after another: a workbook with the .docx template, a
    // template with the .xlsx workbook, and the WPS pair, both converted at once.
    struct Run {
        std::string word, excel;
        // TempDir cannot be copied or moved, so each Run holds its folder through a unique_ptr.
        // That keeps Run movable into the vector.
        std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    };
    std::vector<Run> runs;
    for (const char* excel : {"数据.xls", "数据.ods", "数据.csv", "数据-gb.csv"})
        runs.push_back({"合同.docx", excel});
    for (const char* word : {"合同.doc", "合同.odt", "合同.rtf"})
        runs.push_back({word, "数据.xlsx"});
    runs.push_back({"合同.wps", "数据.et"});
    for (const Run& run : runs) {
        for (const std::string& name : {run.word, run.excel})
            fs::copy_file(vandrel::office::u8path(made.file(name)), vandrel::office::u8path(run.dir->file(name)));
        // Each run copies in only its own pair, so documents() sees that run's outputs alone.
        const Result r = vandrel_batch(*run.dir, {"--convert", run.dir->file(run.word), run.dir->file(run.excel)});
        EXPECT_EQ(r.status, 0) << run.word << " " << run.excel << r.out << r.err;
        std::string converted;
        if (run.word != "合同.docx")
            converted = run.dir->file(run.word) + " → Word 文档（.docx）";
        if (run.excel != "数据.xlsx")
            converted += (converted.empty() ? "" : "；") + run.dir->file(run.excel) + " → Excel 工作簿（.xlsx）";
        EXPECT_TRUE(r.out.starts_with("#当前已打开的选项：打开其他格式\n#已用 LibreOffice 转换后读取：" + converted + "\n"))
            << r.out;
        const std::map<std::string, std::string> got = documents(*run.dir, "合同.docx");
        if (run.word == "合同.docx") {
            ASSERT_EQ(got.size(), expected.size()) << run.excel;
            for (const auto& [name, bytes] : expected) {
                EXPECT_TRUE(got.count(name) && got.at(name) == bytes) << run.excel << " " << name;
                // When the bytes differ, the paragraph texts are compared as well, so the failure
                // shows whether the content or only the package changed.
                if (got.count(name) && got.at(name) != bytes) {
                    EXPECT_EQ(paragraph_texts(run.dir->file(name)), paragraph_texts(original.file(name))) << run.excel;
                }
            }
            continue;
        }
        // A template LibreOffice wrote anew holds the same text, beside the original under its name.
        ASSERT_EQ(got.size(), 2u) << run.word;
        for (const auto& [name, bytes] : expected) {
            ASSERT_TRUE(got.count(name)) << run.word << " " << name;
            EXPECT_EQ(paragraph_texts(run.dir->file(name)), paragraph_texts(original.file(name))) << run.word;
        }
    }
}

// The README's recipe for several machines, with this machine as the "hosts": the pieces of a
// sheet made at once by GNU parallel add up to the whole run, file for file.
TEST(VandrelBatch, PiecesMadeByGnuParallelAddUpToTheWholeRun)
{
    // GNU parallel runs the pieces on the local machine, written ":", with 2 and 1 job slots
    // ("2/:,1/:"). Each ::: value is substituted for {} as a --rows list, and the names are
    // relative because shell runs inside the folder.
    if (std::system("command -v parallel >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps brings it)";
    TempDir whole;
    write_repeated_names_pair(whole);
    ASSERT_EQ(vandrel_batch(whole, {whole.file("工资条.docx"), whole.file("数据.xlsx")}).status, 0);

    TempDir shared;
    write_repeated_names_pair(shared);
    const Result r = shell(shared, "parallel --will-cite --halt now,fail=1 --sshlogin 2/:,1/: " +
                                       quoted(std::string(VANDREL_BIN_DIR) + "/vandrel-batch") +
                                       " --rows {} 工资条.docx 数据.xlsx ::: 2-3 4-6 7 8-");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The pieces made in parallel must match the whole run file for file, including the numbered
    // names.
    EXPECT_EQ(documents(shared), documents(whole));

    // A piece that fails fails the whole command.
    const Result bad = shell(shared, "parallel --will-cite --halt now,fail=1 --sshlogin 2/: " +
                                         quoted(std::string(VANDREL_BIN_DIR) + "/vandrel-batch") +
                                         " --rows {} 工资条.docx 数据.xlsx ::: 2-3 9-12");
    EXPECT_NE(bad.status, 0);
}
