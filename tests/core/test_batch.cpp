/*
 * Exercises the whole batch as the window runs it: run_command around start_batch, with a
 * RecordingUi that keeps the pane text and the diagnostics. The tests cover which lines the pane
 * gets and in what order, how output names are formed and numbered, how each failure ends a batch
 * and what it reports as made, the options menu, preview, and a second batch that must wait for
 * the first. Templates and workbooks are written into a TempDir per test by the support helpers,
 * and several tests check that no temporary file is left behind.
 */
#include "batch/batch.h"
#include "batch/lock_file.h"
#include "batch/output_name.h"
#include "batch/run_command.h"
#include "batch/text_places.h"
#include "office/docx_document.h"
#include "office/failure.h"
#include "test_docx_support.h"
#include "test_rich_template.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace vandrel::test;
using vandrel::office::DocxDocument;

// The separator logged after each document, and below it the line that ends a successful batch.
const std::string dashes(30, '-');
const std::string done_line = "------------程序运行完成---------------";

// The text of the first body paragraph of the document at path.
std::string first_paragraph(const std::string& path)
{
    const DocxDocument doc = DocxDocument::open(path);
    // at(0) throws if the document has no body paragraph, which fails the test rather than reading
    // out of range.
    return doc.paragraph_text(doc.paragraphs().at(0));
}

// Runs the batch as the window would: a failure ends up as the last pane line.
bool run_batch(RecordingUi& ui, unsigned workers = 0)
{
    // workers is passed through unchanged. run_command returns false when the batch threw, after
    // logging the failure as the last pane line.
    return vandrel::run_command(ui, [&] { start_batch(ui, workers); });
}

// The prompt text still shown in an empty path box counts as not chosen, the same as an empty
// string. With both missing, both lines are logged, and nothing is read, so diagnostics stay
// empty.
TEST(BatchNotChosen, LogsWhatIsMissingAndStops)
{
    const struct {
        std::string word, excel, pane;
    } cases[] = {
        {"请选择 Word 文件路径", "请选择 Excel 文件路径", "#请选择Word文件\n#请选择Excel文件\n"},
        {"", "/x/数据.xlsx", "#请选择Word文件\n"},
        {"/x/模板.docx", "", "#请选择Excel文件\n"},
        {"/x/模板.docx", "请选择 Excel 文件路径", "#请选择Excel文件\n"},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        ui.word = c.word;
        ui.excel = c.excel;
        EXPECT_TRUE(run_batch(ui));
        EXPECT_EQ(ui.pane, c.pane);
        EXPECT_TRUE(ui.diagnostics.empty());
    }
}

TEST(BatchNaming, FolderStemAndName)
{
    const struct {
        std::string template_path, value, output;
    } cases[] = {
        {"C:/报告/工资表.旧版.docx", "李四", "C:/报告/工资表-李四.docx"},
        {"C:/工资表.docx", "李四", "C://工资表-李四.docx"},
        {"/工资表.docx", "李四", "//工资表-李四.docx"},
        {"/home/u/.隐藏.docx", "李四", "/home/u/-李四.docx"},
        {"/home/u//工资表.docx", "", "/home/u/工资表-.docx"},
        {"//server/share/工资表.docx", "7.0", "//server/share//工资表-7.0.docx"},
        {"工资表.docx", "李四", "工资表-李四.docx"},
        {"子目录/工资表.docx", "李四", "子目录/工资表-李四.docx"},
        {"/a.b/工资表", "..", "/a.b/工资表-...docx"},
    };
    for (const auto& c : cases) {
        const vandrel::OutputNaming naming = vandrel::output_naming(c.template_path);
        EXPECT_EQ(vandrel::output_path(naming, c.value), c.output) << c.template_path;
        EXPECT_EQ(vandrel::file_name_problem(naming, c.value), "") << c.value;
    }

    const vandrel::OutputNaming naming = vandrel::output_naming("/x/工资表.docx");
    // A slash, a backslash, a NUL byte and 241 bytes of value each make the name unusable. 241 is
    // one byte more than the 240 that fit.
    for (const std::string& bad : {std::string("a/b"), std::string("..\\x"), std::string("a\0b", 3),
                                  std::string(241, 'x')})
        EXPECT_NE(vandrel::file_name_problem(naming, bad), "") << bad;
    // "工资表-" and ".docx" take 15 of the 255 bytes a name may have.
    EXPECT_EQ(vandrel::file_name_problem(naming, std::string(240, 'x')), "");
}

// Each test gets its own folder and recording window. use points the window at a template and at a
// workbook written from rows.
struct BatchTest : ::testing::Test {
    TempDir dir;
    RecordingUi ui;

    void use(const std::string& template_path, const std::vector<std::vector<std::string>>& rows)
    {
        ui.word = template_path;
        ui.excel = dir.file("数据.xlsx");
        write_workbook(ui.excel, rows);
    }
    // An empty string when nothing was logged, so a caller can compare without checking size
    // first.
    std::string last_line() const { return ui.lines().empty() ? "" : ui.lines().back(); }
};

TEST_F(BatchTest, WritesOneDocumentPerRowWithTheExactPaneLines)
{
    // The template's name has two dots, so its outputs are named "合同-" plus the value.
    use(copy_fixture(dir, "writer-template.docx", "合同.模板.docx"),
        {{"哦名称哦", "哦金额哦"}, {"李四", "3000"}, {"王五", "4000"}});
    ASSERT_TRUE(run_batch(ui)) << ui.pane;

    // The two hints are logged before the first row and again just before the completion line.
    const std::vector<std::string> hints = {
        "提示：第 2 段中的“哦名称哦”不会被替换：它的字符分在了格式不同的几段文字里（字体、颜色或语言不同），"
        "请把整个关键字设成同一格式（见说明文档注意第8条）",
        "提示：超链接、页眉中的“哦名称哦”不会被替换：只有正文段落和正文表格中的关键字会被替换"
        "；可在菜单“选项”中打开“同时替换页眉页脚、文本框等”（vandrel-batch：--all-parts）"};
    std::vector<std::string> expected = hints;
    for (const std::string name : {"李四", "王五"}) {
        // One "正在替换" line is logged per run of a paragraph that is replaced. Paragraph 3 has five
        // runs, so it logs five lines, and the whole document logs 13 lines before its one table
        // line.
        const std::size_t runs[] = {1, 3, 5, 2, 1, 1};
        for (std::size_t m = 0; m < 6; ++m)
            for (std::size_t i = 0; i < runs[m]; ++i)
                expected.push_back("正在替换第 " + std::to_string(m + 1) + " 段落");
        expected.push_back("正在替换第 1 表格");
        expected.push_back("生成新文件：" + dir.file("合同-" + name + ".docx"));
        // The progress line counts documents made so far: 1 after 李四 and 2 after 王五.
        expected.push_back(std::string("共需生成2个替换后的新文件,已替换完成") + (name == "李四" ? "1" : "2") + "个");
        expected.push_back(dashes);
    }
    expected.insert(expected.end(), hints.begin(), hints.end());
    expected.push_back(done_line);
    EXPECT_EQ(ui.lines(), expected);

    EXPECT_EQ(first_paragraph(dir.file("合同-李四.docx")), "尊敬的李四先生：");
    EXPECT_EQ(first_paragraph(dir.file("合同-王五.docx")), "尊敬的王五先生：");
    // Each row starts again from the template, so no text from the first document reaches the
    // second.
    EXPECT_EQ(part(dir.file("合同-王五.docx"), "word/document.xml").find("李四"), std::string::npos);

    // The diagnostics start with the two paths and a rule of 30 '@', then show the first data row
    // as a dictionary.
    ASSERT_GE(ui.diagnostics.size(), 4u);
    EXPECT_EQ(ui.diagnostics[0], ui.word);
    EXPECT_EQ(ui.diagnostics[1], ui.excel);
    EXPECT_EQ(ui.diagnostics[2], std::string(30, '@'));
    EXPECT_EQ(ui.diagnostics[3], "{'哦名称哦': '李四', '哦金额哦': '3000'}");
    EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST_F(BatchTest, SameNamesAreNumberedAndNeverReplaceOneAnother)
{
    write_docx(dir.file("模板.docx"), paragraph("哦名称哦|哦金额哦"));
    // A row whose own value is 张三(2) keeps it: the second 张三 skips that number.
    use(dir.file("模板.docx"),
        {{"哦名称哦", "哦金额哦"}, {"张三", "1"}, {"张三", "2"}, {}, {"", "4"}, {"张三(2)", "5"}, {"张三", "6"}});
    // An older file already holds the first output name; it is replaced, not numbered around.
    write_file(dir.file("模板-张三.docx"), "an older output");
    const struct {
        std::string name, text;
    } documents[] = {
        {"模板-张三.docx", "张三|1"}, {"模板-张三(3).docx", "张三|2"}, {"模板-.docx", "|"},
        {"模板-(2).docx", "|4"},      {"模板-张三(2).docx", "张三(2)|5"}, {"模板-张三(4).docx", "张三|6"},
    };
    const std::string hint = "提示：“哦名称哦”列中有相同的值，为了不互相覆盖，后面的行在文件名后加上了编号："
                             "“张三”（第 2、3、7 行）→ 模板-张三.docx、模板-张三(3).docx、模板-张三(4).docx；"
                             "空值（第 4、5 行）→ 模板-.docx、模板-(2).docx";
    // Row 4 is empty, and named as such.
    const std::string empty_row = "提示：工作表“替换信息”中有空行（每个单元格都为空），每一行都会生成一个所有字段都替换为空的"
                                  "文档：第 4 行 → 模板-.docx；如不需要，请在 Excel 中删除这些行";
    // Run again, the same rows give the same names and replace the first run's files.
    for (int run = 0; run < 2; ++run) {
        // Each run gets a fresh window so its pane lines are counted alone. The second run must
        // give the same names and replace the first run's files.
        RecordingUi again;
        again.word = ui.word;
        again.excel = ui.excel;
        ASSERT_TRUE(run_batch(again)) << again.pane;
        std::vector<std::string> written;
        for (const std::string& line : again.lines())
            if (line.starts_with("生成新文件："))
                written.push_back(line);
        std::vector<std::string> expected;
        for (const auto& d : documents)
            expected.push_back("生成新文件：" + dir.file(d.name));
        EXPECT_EQ(written, expected);
        EXPECT_EQ(again.lines().front(), hint);
        EXPECT_EQ(again.lines().at(1), empty_row);
        EXPECT_EQ(again.lines().at(again.lines().size() - 3), hint);
        EXPECT_EQ(again.lines().at(again.lines().size() - 2), empty_row);
        EXPECT_EQ(count(again.pane, "提示："), 4u);
        for (const auto& d : documents)
            EXPECT_EQ(first_paragraph(dir.file(d.name)), d.text) << d.name;
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            files += entry.path().extension() == ".docx";
        // The template plus six outputs. Since outputs replace older files of the same name,
        // neither the older file nor a second run adds to the count.
        EXPECT_EQ(files, 1 + std::size(documents));
    }
}

// Numbers depend only on the list of values. In the fourth case, a(2) and a(3) are claimed by rows
// whose own values they are, so the second a gets a(4) and the last gets a(5).
TEST(BatchNaming, NumberedNamesDependOnlyOnTheValues)
{
    const struct {
        std::vector<std::string_view> values;
        std::vector<std::string> names;
    } cases[] = {
        {{"a", "b", "c"}, {"a", "b", "c"}},
        {{"a", "a", "a"}, {"a", "a(2)", "a(3)"}},
        {{"a(2)", "a", "a"}, {"a(2)", "a", "a(3)"}},
        {{"a", "a", "a(2)", "a(3)", "a"}, {"a", "a(4)", "a(2)", "a(3)", "a(5)"}},
        {{"", "", "(2)"}, {"", "(3)", "(2)"}},
        // A numbered name that another value repeats is still not given twice.
        {{"a", "a", "a(2)", "a(2)"}, {"a", "a(3)", "a(2)", "a(2)(2)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vandrel::numbered_names(c.values), c.names);
    const vandrel::OutputNaming naming = vandrel::output_naming("/x/表.docx");
    // When every name equals its value, nothing was renumbered and the hint is empty.
    EXPECT_EQ(vandrel::repeated_names_hint(naming, {"a", "b"}, {"a", "b"}), "");
}

// With only the header row there are no documents, so the pane holds only the completion line.
TEST_F(BatchTest, HeaderOnlyLogsTheCompletionLineAlone)
{
    write_docx(dir.file("模板.docx"), paragraph("哦名称哦"));
    use(dir.file("模板.docx"), {{"哦名称哦"}});
    ASSERT_TRUE(run_batch(ui));
    EXPECT_EQ(ui.pane, "#" + done_line + "\n");
}

// A number cell is written, not text, and its text form "7.0" is used both in the file name and in
// the body.
TEST_F(BatchTest, NumericNameGivesItsTextForm)
{
    write_docx(dir.file("模板.docx"), paragraph("哦名称哦"));
    ui.word = dir.file("模板.docx");
    ui.excel = dir.file("数据.xlsx");
    lxw_workbook* workbook = workbook_new(ui.excel.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "替换信息");
    worksheet_write_string(sheet, 0, 0, "哦名称哦", nullptr);
    worksheet_write_number(sheet, 1, 0, 7, nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    ASSERT_TRUE(run_batch(ui)) << ui.pane;
    EXPECT_EQ(first_paragraph(dir.file("模板-7.0.docx")), "7.0");
}

// documents_before is how many outputs exist when the failure stops the batch. The "numbered name
// too long" case shows the limit: "模板-" is 7 bytes, so the first value gives 7 + 243 + 5 = 255 and
// fits, while row 4's "(2)" adds 3 bytes, reaching 258, and fails after 2 documents.
TEST_F(BatchTest, EachFailureEndsTheBatchWithItsMessage)
{
    const std::string good = dir.file("模板.docx");
    write_docx(good, paragraph("哦名称哦 哦金额哦"));
    const std::string workbook_as_template = copy_fixture(dir, "calc-1904.xlsx", "表格.docx");
    // A folder with something in it takes the output name of the value 占用, so saving that file
    // must fail.
    fs::create_directories(vandrel::office::u8path(dir.file("模板-占用.docx/里面")));

    const struct {
        std::string name;
        std::string template_path;
        std::vector<std::vector<std::string>> rows;
        std::string sheet;
        std::string message;
        std::size_t documents_before;
    } cases[] = {
        {"no sheet", good, {{"哦名称哦"}, {"a"}}, "Sheet1", "工作簿中没有名为“替换信息”的工作表（现有的工作表：", 0},
        {"numbered name too long", good, {{"哦名称哦"}, {std::string(243, 'x')}, {"甲"}, {std::string(243, 'x')}},
         "替换信息",
         "工作表“替换信息”第 4 行的“哦名称哦”值“" + std::string(243, 'x') + "”与前面的行相同，加上编号后的文件名“模板-" +
             std::string(243, 'x') + "(2).docx”不能使用：生成的文件名过长（超过 255 个字节），请缩短这一列的值",
         2},
        {"no name column", dir.file("不存在.docx"), {{"哦姓名哦"}, {"a"}}, "替换信息",
         "工作表“替换信息”的第 1 行没有“哦名称哦”这一列", 0},
        {"template missing", dir.file("不存在.docx"), {{"哦名称哦"}, {"a"}}, "替换信息",
         "Word 模板无法使用：文件不存在：" + dir.file("不存在.docx"), 0},
        {"template is a workbook", workbook_as_template, {{"哦名称哦"}, {"a"}}, "替换信息",
         "Word 模板无法使用：不是 Word 文档：" + workbook_as_template + "（这是一个 Excel 工作簿，只是扩展名为 .docx）", 0},
        {"slash in name", good, {{"哦名称哦"}, {"甲"}, {"../乙"}}, "替换信息",
         "工作表“替换信息”第 3 行的“哦名称哦”值“../乙”不能用作文件名：含有“/”，文件只能生成在模板所在的文件夹中", 1},
        {"backslash in name", good, {{"哦名称哦"}, {"..\\乙"}}, "替换信息",
         "工作表“替换信息”第 2 行的“哦名称哦”值“..\\乙”不能用作文件名：含有“\\”，文件只能生成在模板所在的文件夹中", 0},
        {"control character", good, {{"哦名称哦", "哦金额哦"}, {"甲", "1"}, {"乙", "3\x01" "000"}}, "替换信息",
         "工作表“替换信息”第 3 行“哦金额哦”列的值含有控制字符 U+0001，无法写入 Word 文档；请在 Excel 中删除这个字符后重试", 1},
        {"folder in the way", good, {{"哦名称哦"}, {"占用"}}, "替换信息",
         "无法保存文件：" + dir.file("模板-占用.docx") + "（已有同名的文件夹）", 0},
    };
    // On one thread, and with threads that open the template while the table is read: the
    // failure is the same.
    for (const auto& c : cases) {
        // With 4 workers the template is opened while the table is read. Still, "no name column"
        // reports the table's error and not the missing template, so the table's message wins.
        for (unsigned workers : {1u, 4u}) {
            RecordingUi failing;
            failing.word = c.template_path;
            failing.excel = dir.file("数据-" + c.name + ".xlsx");
            write_workbook(failing.excel, c.rows, c.sheet);
            EXPECT_FALSE(run_batch(failing, workers)) << c.name;
            const auto lines = failing.lines();
            ASSERT_FALSE(lines.empty()) << c.name;
            EXPECT_TRUE(lines.back().starts_with("运行出错：" + c.message)) << c.name << " " << workers << "\n" << lines.back();
            EXPECT_EQ(count(failing.pane, "生成新文件："), c.documents_before) << c.name << " " << workers;
            // Once the table was read, the line also says what was made and what was not.
            const std::size_t rows = c.rows.size() - 1;
            // For the slash case, 2 data rows with 1 document made give "已生成 1 个文件，第 3 行起的 1
            // 个未生成". The case without the sheet never reads the table, so its line lacks this
            // ending.
            const std::string made = "；已生成 " + std::to_string(c.documents_before) + " 个文件，第 " +
                                     std::to_string(c.documents_before + 2) + " 行起的 " +
                                     std::to_string(rows - c.documents_before) + " 个未生成";
            EXPECT_EQ(lines.back().ends_with(made), c.sheet == "替换信息") << c.name << "\n" << lines.back();
            EXPECT_EQ(failing.pane.find(done_line), std::string::npos) << c.name;
        }
    }
    // Nothing was written outside the folder, and no temporary file stayed.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / vandrel::office::u8path("乙.docx")));
    // Neither worker count left a temporary file in the folder.
    EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST_F(BatchTest, HintsAreShownAgainJustBeforeTheFailureLine)
{
    // The footer holds the key too, and without the all-parts option it is not replaced, which
    // brings on the first hint.
    write_zip(dir.file("模板.docx"),
              [] {
                  Parts parts = minimal_docx(document_xml(paragraph("哦名称哦")));
                  parts.emplace_back("word/footer1.xml", "<w:ftr xmlns:w=\"" + std::string(word_ns) + "\">" +
                                                             paragraph("哦名称哦") + "</w:ftr>");
                  return parts;
              }());
    // Row 4's value has a slash. Rows 2 and 3 are made first, and rows 4 and 5 are reported as not
    // made.
    use(dir.file("模板.docx"), {{"哦名称哦"}, {"甲"}, {"乙"}, {"丙/丁"}, {"戊"}});
    EXPECT_FALSE(run_batch(ui));
    const std::string hint = "提示：页脚中的“哦名称哦”不会被替换：只有正文段落和正文表格中的关键字会被替换"
                             "；可在菜单“选项”中打开“同时替换页眉页脚、文本框等”（vandrel-batch：--all-parts）";
    // The row whose name stops the batch is named from the start.
    const std::string stop = "提示：第 4 行的“哦名称哦”值“丙/丁”不能用作文件名：含有“/”，文件只能生成在模板所在的文件夹中。"
                             "批处理会在第 4 行停止（它前面的行照常生成），请在 Excel 中改正这些值后再开始";
    const std::vector<std::string> lines = ui.lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], hint);
    EXPECT_EQ(lines[1], stop);
    EXPECT_EQ(lines[lines.size() - 3], hint);
    EXPECT_EQ(lines[lines.size() - 2], stop);
    EXPECT_EQ(lines.back(), "运行出错：工作表“替换信息”第 4 行的“哦名称哦”值“丙/丁”不能用作文件名：含有“/”，"
                            "文件只能生成在模板所在的文件夹中；已生成 2 个文件，第 4 行起的 2 个未生成");
    EXPECT_EQ(count(ui.pane, "提示："), 4u);
}

// A bad value fails the batch only when it is actually written into a body run or a table cell. A
// value in a column the template does not use, or for a key found only in a hyperlink, is never
// written. In the last case the value of 哦甲哦 is the text 哦备注哦, which is then replaced in turn by
// the bad value.
TEST_F(BatchTest, AValueXmlCannotHoldFailsOnlyWhereItIsWritten)
{
    const struct {
        std::string name, body;
        std::vector<std::vector<std::string>> rows;
        bool fails;
    } cases[] = {
        {"column the template does not use", paragraph("哦名称哦 哦金额哦"),
         {{"哦名称哦", "哦金额哦", "哦备注哦"}, {"甲", "1", "坏\x01字"}}, false},
        {"key only in a hyperlink", "<w:p><w:hyperlink><w:r><w:t>哦备注哦</w:t></w:r></w:hyperlink></w:p>",
         {{"哦名称哦", "哦备注哦"}, {"甲", "坏\x02字"}}, false},
        {"key in a body run", paragraph("哦备注哦"), {{"哦名称哦", "哦备注哦"}, {"甲", "坏\x01字"}}, true},
        {"key in a cell", "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" + paragraph("哦备注哦") +
                              "</w:tc></w:tr></w:tbl>",
         {{"哦名称哦", "哦备注哦"}, {"甲", "坏\x01字"}}, true},
        // The value of an earlier key brings the key in.
        {"key brought in by an earlier value", paragraph("哦甲哦"),
         {{"哦名称哦", "哦甲哦", "哦备注哦"}, {"甲", "哦备注哦", "坏\x01字"}}, true},
    };
    for (const auto& c : cases) {
        TempDir here;
        write_docx(here.file("模板.docx"), c.body);
        RecordingUi run;
        run.word = here.file("模板.docx");
        run.excel = here.file("数据.xlsx");
        write_workbook(run.excel, c.rows);
        EXPECT_EQ(run_batch(run), !c.fails) << c.name << "\n" << run.pane;
        EXPECT_EQ(fs::exists(vandrel::office::u8path(here.file("模板-甲.docx"))), !c.fails) << c.name;
        if (c.fails)
            EXPECT_TRUE(run.lines().back().starts_with("运行出错：工作表“替换信息”第 2 行“哦备注哦”列的值含有控制字符"))
                << run.lines().back();
        else
            EXPECT_EQ(part(here.file("模板-甲.docx"), "word/document.xml").find('\x01'), std::string::npos);
    }
}

// The owner text starts with a length byte followed by a padded name, matching the shape the batch
// reads as a lock file.
TEST_F(BatchTest, WordsLockFileAsTemplateSaysWhichFileToChoose)
{
    write_docx(dir.file("工资条模板.docx"), paragraph("哦名称哦"));
    write_docx(dir.file("甲.docx"), paragraph("哦名称哦"));
    write_docx(dir.file("乙甲.docx"), paragraph("哦名称哦"));
    // The rest of a lock file's name, after "~$", matches the end of the chosen file's name.
    // "资条模板.docx" fits only 工资条模板.docx, while "甲.docx" fits both 甲.docx and 乙甲.docx, so the
    // generic advice is given.
    const std::string owner = "\x0c" "someone" + std::string(40, ' ');
    const std::string generic = "请选择同一文件夹中的原文件（文件名不以“~$”开头）";
    const struct {
        std::string lock_file, choose;
    } cases[] = {
        {"~$资条模板.docx", "请选择同一文件夹中的“工资条模板.docx”"},
        {"~$工资条模板.docx", "请选择同一文件夹中的“工资条模板.docx”"},
        // 甲.docx and 乙甲.docx could both be the original.
        {"~$甲.docx", generic},
        {"~$无此文件.docx", generic},
    };
    for (const auto& c : cases) {
        write_file(dir.file(c.lock_file), owner);
        use(dir.file(c.lock_file), {{"哦名称哦"}, {"张三"}});
        RecordingUi run;
        run.word = ui.word;
        run.excel = ui.excel;
        EXPECT_FALSE(run_batch(run));
        const std::string message = "“" + c.lock_file + "”是 Word 打开文档时在旁边生成的锁定文件，不是模板本身"
                                    "（文档关闭后它会消失）；" + c.choose;
        EXPECT_EQ(vandrel::word_lock_file_message(run.word), message);
        EXPECT_EQ(run.lines().back(), "运行出错：Word 模板无法使用：" + message + "；已生成 0 个文件，第 2 行起的 1 个未生成");
        fs::remove(vandrel::office::u8path(dir.file(c.lock_file)));
    }
    // A real template gives no message, and neither does a "~$" that is not at the start of the
    // name.
    EXPECT_EQ(vandrel::word_lock_file_message(dir.file("工资条模板.docx")), "");
    EXPECT_EQ(vandrel::word_lock_file_message("C:/报告/合同~$.docx"), "");
}

// The diagnostics for the first row are written before the missing name column stops the batch.
TEST_F(BatchTest, MissingNameColumnFailsAfterTheRowDiagnostics)
{
    use(dir.file("不存在.docx"), {{"哦姓名哦"}, {"a"}});
    EXPECT_FALSE(run_batch(ui));
    EXPECT_EQ(ui.diagnostics, (std::vector<std::string>{ui.word, ui.excel, std::string(30, '@'), "{'哦姓名哦': 'a'}"}));
}

// A window whose first pane line waits until the test opens the gate.
struct GatedUi : RecordingUi {
    // Guards pane, gate_open and waiting between the batch thread and the test thread. changed is
    // signalled on every change so that wait_for can recheck its condition.
    std::mutex mutex;
    std::condition_variable changed;
    bool gate_open = false;
    bool waiting = false;

    void append(std::string_view text) override
    {
        std::unique_lock lock(mutex);
        if (!gate_open && pane.empty()) {
            waiting = true;
            changed.notify_all();
            changed.wait(lock, [&] { return gate_open; });
        }
        pane.append(text);
        changed.notify_all();
    }
    void wait_for(const std::function<bool()>& condition)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, condition);
    }
    void open()
    {
        std::lock_guard lock(mutex);
        gate_open = true;
        changed.notify_all();
    }
};

TEST_F(BatchTest, ASecondBatchWaitsForTheFirstAndSaysSo)
{
    write_docx(dir.file("模板.docx"), paragraph("哦名称哦"));
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"甲"}});
    GatedUi first;
    GatedUi second;
    for (GatedUi* ui_ : {&first, &second}) {
        ui_->word = dir.file("模板.docx");
        ui_->excel = dir.file("数据.xlsx");
    }
    // The second window never blocks, so its first line, the waiting notice, shows up at once.
    second.gate_open = true;

    std::thread a([&] { run_batch(first); });
    // Once first is blocked inside its first pane write, its batch is under way, so the second
    // batch has to wait for it.
    first.wait_for([&] { return first.waiting; });
    std::thread b([&] { run_batch(second); });
    second.wait_for([&] { return !second.pane.empty(); });
    {
        // The second batch's thread may still append, so the pane is read under its mutex.
        std::lock_guard lock(second.mutex);
        EXPECT_EQ(second.pane, "#提示：上一批文件还在生成，本批将等它完成后开始\n");
    }
    first.open();
    a.join();
    b.join();
    EXPECT_TRUE(first.pane.ends_with(done_line + "\n"));
    EXPECT_TRUE(second.pane.ends_with(done_line + "\n"));
    // The first batch never waited, so it logged no hint at all.
    EXPECT_EQ(count(first.pane, "提示："), 0u);
    EXPECT_EQ(first_paragraph(dir.file("模板-甲.docx")), "甲");
}

} // namespace

namespace {

// A window whose menu "选项" has the given entries turned on.
struct OptionsUi : RecordingUi {
    // Returned in place of the window's saved options, so each test picks which entries are on.
    vandrel::Options chosen;
    vandrel::Options options() override { return chosen; }
};

vandrel::Options both_options()
{
    vandrel::Options options;
    options.join_split_keys = true;
    options.all_parts = true;
    return options;
}

// With all parts on, the header, footer and endnotes get their values, while comments come back
// byte for byte. A broken header fails the batch only when all_parts is set; with it off, the
// header is not parsed and the batch succeeds.
TEST(BatchOptions, AllPartsWritesTheChangedPartsAndRefusesAHeaderItCannotRead)
{
    TempDir dir;
    Parts parts = rich_parts();
    write_zip(dir.file("模板.docx"), parts);
    OptionsUi ui;
    ui.chosen = both_options();
    ui.word = dir.file("模板.docx");
    ui.excel = dir.file("数据.xlsx");
    write_workbook(ui.excel, {{"哦名称哦", "哦金额哦"}, {"李四", "3000"}, {"王五", "4000"}});
    ASSERT_TRUE(run_batch(ui)) << ui.pane;
    for (const std::string name : {"李四", "王五"}) {
        const std::string out = dir.file("模板-" + name + ".docx");
        EXPECT_NE(part(out, "word/header1.xml").find("页眉" + name), std::string::npos);
        EXPECT_NE(part(out, "word/footer1.xml").find("第 1 页 " + name), std::string::npos);
        EXPECT_EQ(part(out, "word/comments.xml"), part(ui.word, "word/comments.xml"));
    }
    EXPECT_NE(part(dir.file("模板-王五.docx"), "word/endnotes.xml").find("尾注4000"), std::string::npos);

    // A header that is not well-formed stops a batch that would replace keys in it, and only such.
    for (auto& [name, xml] : parts)
        if (name == "word/header1.xml")
            xml = "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p>";
    TempDir broken;
    write_zip(broken.file("模板.docx"), parts);
    for (const bool all : {false, true}) {
        OptionsUi again;
        again.chosen.all_parts = all;
        again.word = broken.file("模板.docx");
        again.excel = broken.file("数据.xlsx");
        write_workbook(again.excel, {{"哦名称哦"}, {"李四"}});
        EXPECT_EQ(run_batch(again), !all) << again.pane;
        if (all) {
            EXPECT_TRUE(again.lines().back().starts_with("运行出错：Word 模板无法使用：Word 文档已损坏：" + again.word +
                                                         "（word/header1.xml 不是有效的 XML，第 "))
                << again.lines().back();
        }
    }
}

// A 哦名称哦 that is a date names its file by the text Excel shows under Excel's date formats,
// and the rule for names holds for that text as for any other.
TEST(BatchOptions, ExcelDateFormatsNameFilesByTheDatesText)
{
    // The date cell is formatted with each code. Under yyyy/m/d its text is "2021/5/1", and the
    // slash makes that text unusable as a file name, just like typed text.
    const struct {
        const char* code;
        bool names;
    } cases[] = {{"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", true}, {"yyyy/m/d", false}};
    for (const auto& c : cases) {
        TempDir dir;
        OptionsUi ui;
        ui.chosen.excel_date_formats = true;
        ui.word = dir.file("模板.docx");
        ui.excel = dir.file("数据.xlsx");
        write_docx(ui.word, paragraph("日期：哦名称哦"));
        write_formatted_workbook(ui.excel, "哦名称哦", 44317, c.code);
        EXPECT_EQ(run_batch(ui), c.names) << ui.pane;
        if (c.names) {
            EXPECT_EQ(first_paragraph(dir.file("模板-二〇二一年五月一日.docx")), "日期：二〇二一年五月一日");
        } else {
            EXPECT_TRUE(ui.lines().back().starts_with("运行出错：工作表“替换信息”第 2 行的“哦名称哦”值“2021/5/1”不能用作文件名"))
                << ui.lines().back();
        }
    }
}

// Every .docx of the real-world corpus beside the checkout, with both options on and keys taken
// from its own headers, footers, notes, text boxes and body: a document whose every XML part
// reopens, or a failure in words; never a crash.
TEST(BatchOptions, EveryCorpusTemplateWithBothOptionsReopensOrFailsInWords)
{
    // The corpus is looked for relative to the test data folder, and the test is skipped where it
    // is absent.
    const fs::path corpus = fs::path(VANDREL_TEST_DATA) / ".." / ".." / ".." / "shared" / "realworld-corpus" / "docx";
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    std::size_t written = 0;
    std::size_t refused = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".docx")
            continue;
        TempDir dir;
        const std::string word = dir.file("模板.docx");
        fs::copy_file(entry.path(), vandrel::office::u8path(word));
        // Keys are taken from the document's own texts: at most 12 columns, each 3 to 30 bytes,
        // with no tab or line break, storable in XML and not repeated. If opening fails, only 哦名称哦
        // is used.
        std::vector<std::string> header = {"哦名称哦"};
        try {
            DocxDocument document = DocxDocument::open(word);
            document.load_text_parts();
            const vandrel::TextPlaces places = vandrel::text_places(document, {}, both_options());
            // The other parts' texts first, then the body's: short ones, whole.
            for (const bool others : {true, false})
                for (const auto& unit : places.units) {
                    const std::string text = vandrel::unit_text(document, unit);
                    if ((unit.part != 0) == others && text.size() >= 3 && text.size() <= 30 && header.size() < 12 &&
                        text.find_first_of("\t\n\r") == std::string::npos &&
                        vandrel::office::find_unstorable(text) == std::string::npos &&
                        std::find(header.begin(), header.end(), text) == header.end())
                        header.push_back(text);
                }
        } catch (const vandrel::Failure&) {
        }
        // Every row names its file 输出, so the output path is known below.
        std::vector<std::string> values = {"输出"};
        for (std::size_t k = 1; k < header.size(); ++k)
            values.push_back("值" + std::to_string(k));
        OptionsUi ui;
        ui.chosen = both_options();
        ui.word = word;
        ui.excel = dir.file("数据.xlsx");
        write_workbook(ui.excel, {header, values});
        const std::string what = entry.path().filename().string();
        // One worker, so a failure is reported from a single run.
        if (!run_batch(ui, 1)) {
            ++refused;
            const std::string last = ui.lines().back();
            EXPECT_TRUE(last.starts_with("运行出错：") && last.size() > 30) << what << ": " << last;
            continue;
        }
        ++written;
        const std::string out = dir.file("模板-输出.docx");
        const vandrel::office::ZipReader source(word), result(out);
        // The output must have exactly the entry names of its template, with none lost or added.
        EXPECT_EQ(result.names(), source.names()) << what;
        for (const std::string& name : result.names()) {
            if (!name.ends_with(".xml") && !name.ends_with(".rels"))
                continue;
            // Reads at most 2^30 bytes per entry.
            const std::string xml = result.read(name, std::size_t{1} << 30);
            pugi::xml_document tree;
            EXPECT_TRUE(tree.load_buffer(xml.data(), xml.size())) << what << ": " << name;
        }
        DocxDocument again = DocxDocument::open(out);
        // Every output must reopen with an empty result from load_text_parts.
        EXPECT_TRUE(again.load_text_parts().empty()) << what;
    }
    // At least half the corpus has to be written, not refused.
    EXPECT_GT(written, refused);
}

} // namespace

namespace {

// "预览第一份" makes the first row's document alone, whatever options are on: no PDF, no
// combined document (which once was made and named as the preview), nothing beside the template.
TEST(BatchPreview, TheFirstRowsDocumentAloneUnderEveryCombinationOfOptions)
{
    // Tries all 2^n combinations of the n option entries, one bit of mask per entry.
    for (unsigned mask = 0; mask < (1u << vandrel::option_entries.size()); ++mask) {
        TempDir dir;
        write_docx(dir.file("模板.docx"), paragraph("哦名称哦 哦金额哦"));
        write_workbook(dir.file("数据.xlsx"), {{"哦名称哦", "哦金额哦"}, {"李四", "3000"}, {"王五", "4000"}});
        OptionsUi ui;
        for (std::size_t i = 0; i < vandrel::option_entries.size(); ++i)
            ui.chosen.*(vandrel::option_entries[i].member) = (mask >> i & 1) != 0;
        ui.word = dir.file("模板.docx");
        ui.excel = dir.file("数据.xlsx");
        std::string preview;
        // With Make::preview, start_batch returns the path of the one document it made.
        ASSERT_TRUE(vandrel::run_command(ui, [&] { preview = start_batch(ui, 0, vandrel::Make::preview); }))
            << mask << "\n" << ui.pane;
        ASSERT_FALSE(preview.empty()) << mask;
        const fs::path folder = vandrel::office::u8path(preview).parent_path();
        std::vector<std::string> made;
        for (const auto& entry : fs::directory_iterator(folder))
            made.push_back(vandrel::office::path_text(entry.path().filename()));
        // The preview's folder holds only the first row's document, and it has its values.
        EXPECT_EQ(made, std::vector<std::string>{"模板-李四.docx"}) << mask;
        EXPECT_EQ(first_paragraph(preview), "李四 3000") << mask;
        EXPECT_TRUE(ui.pane.ends_with("#预览文件：" + preview + "\n")) << mask << "\n" << ui.pane;
        EXPECT_EQ(count(ui.pane, "合并文档"), 0u) << mask << "\n" << ui.pane;
        EXPECT_EQ(count(ui.pane, "PDF"), 0u) << mask << "\n" << ui.pane;
        std::size_t beside = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
            ++beside;
        // Only the template and the workbook remain beside each other, so the preview went into a
        // folder of its own.
        EXPECT_EQ(beside, 2u) << mask;
        // That folder lies outside the TempDir, so it is removed here before the next mask.
        fs::remove_all(folder);
    }
}

} // namespace
