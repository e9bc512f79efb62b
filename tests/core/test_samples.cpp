// The sample pair and the instructions: exact paths and log lines, the content that the batch
// relies on, the failure points, and that a word processor opens the template.

#include "test_docx_support.h"

#include "batch/batch.h"
#include "batch/options.h"
#include "batch/run_command.h"
#include "office/docx_document.h"
#include "office/xlsx_workbook.h"
#include "samples/instructions.h"
#include "samples/samples.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

namespace vandrel::test {
namespace {

// The batch's log lines and output names are built from these two names, so the tests below
// compare against them directly.
const std::string template_name = "示例word模板.docx";
const std::string workbook_name = "示例excel替换信息表.xlsx";

// The log of a run into a writable folder: the template's path, joined with a doubled separator,
// then one completion line for each file, template first.
std::vector<std::string> expected_make_lines(const std::string& folder)
{
    return {folder + "//" + template_name, "已完成示例word模板，在本程序的根目录下",
            "已完成示例excel替换信息表，在本程序的根目录下"};
}

TEST(Samples, WritesBothFilesWithTheExactLogAndReplacesThemOnASecondRun)
{
    TempDir dir;
    const std::string folder = office::path_text(dir.path());
    RecordingUi ui;
    make_muban(ui, folder);
    EXPECT_EQ(ui.lines(), expected_make_lines(folder));
    ASSERT_TRUE(fs::exists(dir.path() / office::u8path(template_name)));
    ASSERT_TRUE(fs::exists(dir.path() / office::u8path(workbook_name)));

    // Stale contents show that a second run writes each file anew instead of leaving an existing
    // one as it is.
    write_file(dir.file(template_name), "stale");
    write_file(dir.file(workbook_name), "stale");
    make_muban(ui, folder);
    const std::vector<std::string> once = expected_make_lines(folder);
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(ui.lines(), twice);
    EXPECT_NE(read_file(dir.file(template_name)), "stale");
    EXPECT_NE(read_file(dir.file(workbook_name)), "stale");
    // temp_files finds nothing left in the folder after both runs.
    EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(Samples, TemplateHoldsTheFiveBlocksInOrder)
{
    TempDir dir;
    RecordingUi ui;
    make_word(ui, office::path_text(dir.path()));
    office::DocxDocument doc = office::DocxDocument::open(dir.file(template_name));

    // Body children in order: four paragraphs around one table, then the section properties.
    std::vector<std::string> kinds;
    // Block order is checked by element name alone; the closing w:sectPr is the body's last child.
    for (pugi::xml_node child : doc.body().children())
        kinds.emplace_back(child.name());
    EXPECT_EQ(kinds, (std::vector<std::string>{"w:p", "w:p", "w:tbl", "w:p", "w:p", "w:sectPr"}));

    const auto paragraphs = doc.paragraphs();
    ASSERT_EQ(paragraphs.size(), 4u);
    // Each paragraph is a single run, so every placeholder in a paragraph lies inside one run.
    for (pugi::xml_node p : paragraphs)
        EXPECT_EQ(doc.runs(p).size(), 1u);
    EXPECT_EQ(doc.paragraph_text(paragraphs[0]), "测试示例文档");
    EXPECT_EQ(doc.paragraph_text(paragraphs[1]), "尊敬的哦名称哦（先生/女士）");
    // The date line starts with 27 spaces, which must survive reading and replacement.
    EXPECT_EQ(doc.paragraph_text(paragraphs[2]), std::string(27, ' ') + "这里是落款日期：哦落款日期哦");

    const std::string last = doc.paragraph_text(paragraphs[3]);
    EXPECT_TRUE(last.starts_with("\n这里是使用其他标识符替换：\n1、比如：哦举例一哦\n2、再比如：哦举例二哦\n"
                                 "3、情况说明无所谓在表格的第几列，比如：哦说明哦\n\n\n\n"));
    EXPECT_TRUE(last.ends_with("\n"));
    EXPECT_NE(last.find("\n\n\n##终极解决方式："), std::string::npos);
    // Two mentions of the name placeholder here; the batch test below depends on this count.
    EXPECT_EQ(count(last, "哦名称哦"), 2u);
    // The line feeds are breaks inside the one run, not separate paragraphs.
    const pugi::xml_node run = doc.runs(paragraphs[3]).front();
    // There are as many w:br elements as line feeds in the text, so each line feed read back is a
    // break inside the run.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(run.children("w:br").begin(), run.children("w:br").end())),
              static_cast<std::size_t>(std::count(last.begin(), last.end(), '\n')));

    const pugi::xml_node table = doc.tables().at(0);
    const auto entries = doc.cell_entries(table);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(doc.cell_text(entries[0][0]), "姓名");
    EXPECT_EQ(doc.cell_text(entries[0][1]), "应发工资");
    EXPECT_EQ(doc.cell_text(entries[1][0]), "哦名称哦");
    EXPECT_EQ(doc.cell_text(entries[1][1]), "哦金额哦");
    // The table uses the TableGrid style and two equal grid columns of 4153 twentieths of a point.
    EXPECT_STREQ(table.child("w:tblPr").child("w:tblStyle").attribute("w:val").value(), "TableGrid");
    const auto grid = table.child("w:tblGrid").children("w:gridCol");
    std::vector<std::string> widths;
    for (pugi::xml_node col : grid)
        widths.emplace_back(col.attribute("w:w").value());
    EXPECT_EQ(widths, (std::vector<std::string>{"4153", "4153"}));

    const std::string styles = part(dir.file(template_name), "word/styles.xml");
    // The styles part must define TableGrid under the name "Table Grid" for the table's style
    // reference to resolve.
    EXPECT_NE(styles.find(R"(w:styleId="TableGrid"><w:name w:val="Table Grid"/>)"), std::string::npos);
}

TEST(Samples, WorkbookHoldsEighteenTextCells)
{
    TempDir dir;
    RecordingUi ui;
    make_excel(ui, office::path_text(dir.path()));
    // make_excel alone writes nothing to the pane.
    EXPECT_TRUE(ui.pane.empty());

    office::Workbook workbook(dir.file(workbook_name));
    EXPECT_EQ(workbook.sheet_names(), std::vector<std::string>{"替换信息"});
    const office::Sheet sheet = workbook.sheet("替换信息");
    ASSERT_EQ(sheet.rows(), 3u);
    ASSERT_EQ(sheet.columns(), 6u);
    const std::vector<std::vector<std::string>> expected = {
        {"哦名称哦", "哦金额哦", "哦落款日期哦", "哦说明哦", "哦举例一哦", "哦举例二哦"},
        {"李四", "3000", "5月1日", "", "", ""},
        {"王五", "4000", "5月1日", "我在示例文档-王五中生成1", "我在示例文档-王五中生成2", "我在示例文档-王五中生成3"},
    };
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 6; ++c) {
            const office::Cell cell = sheet.cell(r, c);
            // Every cell, numbers such as "3000" included, must be stored as text. A blank entry
            // in expected skips only the text check; those cells hold long texts checked below.
            EXPECT_EQ(cell.type, office::CellType::text) << office::cell_name(r, c);
            if (!expected[r][c].empty()) {
                EXPECT_EQ(cell.text, expected[r][c]) << office::cell_name(r, c);
            }
        }
    }
    EXPECT_EQ(sheet.cell(1, 3).text, "我是表格举例的说明，我在表格第4列，举例1和2都在我后面列，但是我在文档的最末尾进行了替换");
    EXPECT_EQ(sheet.cell(1, 5).text,
              "而如果##名称##这样混用的话，#是西文，名称二字是中文，程序无法进行识别，所以使用了哦名称哦来代替。");
    // E2 repeats rule 1 of the template's recap, with a full stop.
    const std::string e2 = sheet.cell(1, 4).text;
    EXPECT_TRUE(e2.ends_with("。"));
    EXPECT_EQ(count(e2, "哦名称哦"), 1u);
}

TEST(Samples, PairRunsThroughTheBatch)
{
    TempDir dir;
    const std::string folder = office::path_text(dir.path());
    RecordingUi ui;
    make_muban(ui, folder);

    RecordingUi batch;
    batch.word = folder + "//" + template_name;
    batch.excel = folder + "//" + workbook_name;
    // The batch needs a date format to run, so one is chosen here.
    batch.format = "HH:MM(如12:32)";
    start_batch(batch);

    std::vector<std::string> expected;
    // For each data row the log lists four paragraph lines, one table line, the new file's path
    // and a running count, then a rule of 30 dashes. One closing line ends the whole run.
    for (const std::string name : {"李四", "王五"}) {
        for (int m = 1; m <= 4; ++m)
            expected.push_back("正在替换第 " + std::to_string(m) + " 段落");
        expected.push_back("正在替换第 1 表格");
        // An output file is named from the template's stem, "-" and the row's name value, joined
        // with a single separator.
        expected.push_back("生成新文件：" + folder + "/示例word模板-" + name + ".docx");
        expected.push_back(std::string("共需生成2个替换后的新文件,已替换完成") + (name == std::string("李四") ? "1" : "2") + "个");
        expected.push_back(std::string(30, '-'));
    }
    expected.push_back("------------程序运行完成---------------");
    EXPECT_EQ(batch.lines(), expected);

    office::DocxDocument li = office::DocxDocument::open(folder + "/示例word模板-李四.docx");
    const auto paragraphs = li.paragraphs();
    EXPECT_EQ(li.paragraph_text(paragraphs[1]), "尊敬的李四（先生/女士）");
    EXPECT_EQ(li.paragraph_text(paragraphs[2]), std::string(27, ' ') + "这里是落款日期：5月1日");
    const auto entries = li.cell_entries(li.tables().at(0));
    EXPECT_EQ(li.cell_text(entries[1][0]), "李四");
    EXPECT_EQ(li.cell_text(entries[1][1]), "3000");
    const std::string last = li.paragraph_text(paragraphs[3]);
    // The template's own two mentions became 李四; the two that E2 and F2 brought in stay,
    // because the name column was applied before theirs.
    EXPECT_EQ(count(last, "哦名称哦"), 2u);
    EXPECT_NE(last.find("“李四”四个字全部设为红色"), std::string::npos);
    EXPECT_NE(last.find("所以使用了李四来代替。"), std::string::npos);
    EXPECT_NE(last.find("所以使用了哦名称哦来代替。"), std::string::npos);
    EXPECT_NE(last.find("1、比如：字段和它前后的标识符"), std::string::npos);
    // The description placeholder in the last paragraph is fully replaced, even though its column
    // comes before the examples' columns.
    EXPECT_EQ(last.find("哦说明哦"), std::string::npos);

    office::DocxDocument wang = office::DocxDocument::open(folder + "/示例word模板-王五.docx");
    const std::string wang_last = wang.paragraph_text(wang.paragraphs()[3]);
    // No placeholder marker of any kind remains in the second row's document.
    EXPECT_EQ(count(wang_last, "哦"), 0u);
    EXPECT_NE(wang_last.find("1、比如：我在示例文档-王五中生成2"), std::string::npos);
    EXPECT_EQ(wang.cell_text(wang.cell_entries(wang.tables().at(0))[1][1]), "4000");
}

TEST(Samples, UnwritableFolderEndsAfterThePathLine)
{
    // A program folder that cannot take files: a plain file in its place fails for root too.
    TempDir dir;
    write_file(dir.file("bin"), "");
    const std::string folder = dir.file("bin");
    RecordingUi ui;
    // run_command catches the failure and returns false, and the failure is logged as a line
    // starting "运行出错：". The path line has already been logged by then, so it comes first.
    EXPECT_FALSE(run_command(ui, [&] { make_muban(ui, folder); }));
    const auto lines = ui.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], folder + "//" + template_name);
    EXPECT_TRUE(lines[1].starts_with("运行出错：")) << lines[1];
    // A failed write also leaves nothing for temp_files to find.
    EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(Samples, MissingFolderIsMadeWithItsParents)
{
    TempDir dir;
    // None of these nested folders exist beforehand; make_muban creates the whole chain.
    const std::string folder = dir.file("家/合并/2026");
    RecordingUi ui;
    make_muban(ui, folder);
    EXPECT_EQ(ui.lines(), expected_make_lines(folder));
    EXPECT_TRUE(fs::is_regular_file(office::u8path(folder + "/" + template_name)));
    EXPECT_TRUE(fs::is_regular_file(office::u8path(folder + "/" + workbook_name)));
}

TEST(Samples, ProgramFolderThatCannotBeWrittenSendsThePairToTheDocumentsFolder)
{
    const struct {
        const char* what;
        // Makes the program folder in dir and returns it.
        std::string (*make)(const TempDir& dir);
        // Root can still write into a folder whose permission bits forbid it, so that case is
        // skipped when running as root.
        bool root_writes_it;
    } cases[] = {
        {"a plain file in the folder's place",
         [](const TempDir& dir) {
             write_file(dir.file("bin"), "");
             return dir.file("bin");
         },
         false},
        {"a read-only folder",
         [](const TempDir& dir) {
             fs::create_directory(dir.path() / "bin");
             fs::permissions(dir.path() / "bin", fs::perms::owner_read | fs::perms::owner_exec);
             return dir.file("bin");
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.root_writes_it && geteuid() == 0)
            continue;
        TempDir dir;
        const std::string program = c.make(dir);
        const std::string documents = dir.file("home/文档");
        RecordingUi ui;
        // The third argument is the documents folder, used only when the program folder cannot
        // take the files. A notice line comes first, and the completion lines then name that
        // folder instead of the program's root.
        make_muban(ui, program, documents);
        EXPECT_EQ(ui.lines(), (std::vector<std::string>{
                                  "本程序所在的文件夹不能写入：" + program + "，示例文件改为写入文档文件夹：" + documents,
                                  documents + "//" + template_name,
                                  "已完成示例word模板，在文件夹 " + documents + " 中",
                                  "已完成示例excel替换信息表，在文件夹 " + documents + " 中",
                              }))
            << c.what;
        EXPECT_TRUE(fs::is_regular_file(office::u8path(documents + "/" + template_name))) << c.what;
        EXPECT_TRUE(fs::is_regular_file(office::u8path(documents + "/" + workbook_name))) << c.what;
        EXPECT_TRUE(temp_files(office::u8path(documents)).empty()) << c.what;
        // A program folder that is a real directory must stay empty: nothing was written there
        // before the fallback.
        if (fs::is_directory(office::u8path(program))) {
            EXPECT_TRUE(fs::is_empty(office::u8path(program))) << c.what;
        }
    }
}

TEST(Samples, WritableProgramFolderKeepsTheLinesAndLeavesTheDocumentsFolderAlone)
{
    TempDir dir;
    const std::string program = office::path_text(dir.path());
    const std::string documents = dir.file("文档");
    RecordingUi ui;
    make_muban(ui, program, documents);
    EXPECT_EQ(ui.lines(), expected_make_lines(program));
    // With a writable program folder, the documents folder is not even created.
    EXPECT_FALSE(fs::exists(office::u8path(documents)));
    EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(Samples, DocumentsFolderThatCannotBeMadeEndsAfterItsPathLine)
{
    TempDir dir;
    write_file(dir.file("bin"), "");
    write_file(dir.file("文档"), "");
    RecordingUi ui;
    // Both places are blocked. The first line, the fallback notice, is not checked; the second is
    // the documents path; the third says the folder cannot be made because a file of the same name
    // is there.
    EXPECT_FALSE(run_command(ui, [&] { make_muban(ui, dir.file("bin"), dir.file("文档")); }));
    const auto lines = ui.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], dir.file("文档") + "//" + template_name);
    EXPECT_EQ(lines[2], "运行出错：无法创建文件夹：" + dir.file("文档") + "（已有同名的文件）");
}

TEST(Samples, UnwritableWorkbookEndsAfterTheFirstCompletionLine)
{
    TempDir dir;
    const std::string folder = office::path_text(dir.path());
    // A folder in the workbook's place cannot be replaced by a file.
    fs::create_directory(dir.path() / office::u8path(workbook_name));
    RecordingUi ui;
    EXPECT_FALSE(run_command(ui, [&] { make_muban(ui, folder); }));
    const auto lines = ui.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "已完成示例word模板，在本程序的根目录下");
    // The failure line names the sample workbook and its file name.
    EXPECT_TRUE(lines[2].starts_with("运行出错：示例excel替换信息表")) << lines[2];
    EXPECT_NE(lines[2].find(workbook_name), std::string::npos);
    EXPECT_TRUE(temp_files(dir.path()).empty());
}

TEST(Samples, TemplateOpensInAWordProcessor)
{
    // soffice is an external tool, so without it the test is skipped, not failed.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice is not installed; skipped opening the sample in LibreOffice";
    TempDir dir;
    RecordingUi ui;
    make_word(ui, office::path_text(dir.path()));
    // A profile of its own, so that parallel tests and a running office do not collide.
    const std::string folder = office::path_text(dir.path());
    // timeout stops a hung conversion after 180 seconds. The PDF is written into the same folder
    // under the template's stem.
    const std::string command = "cd '" + folder + "' && timeout 180 soffice -env:UserInstallation=file://" + folder +
                                "/profile --headless --convert-to pdf '" + template_name + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string pdf = read_file(dir.file("示例word模板.pdf"));
    // A zero exit alone is not enough; the output must also start with the PDF signature.
    EXPECT_TRUE(pdf.starts_with("%PDF"));
}

TEST(Instructions, OneMessageWithEveryPointInOrder)
{
    RecordingUi ui;
    open_shuoming(ui);
    open_shuoming(ui);
    const std::string text(instructions_text());
    EXPECT_TRUE(text.starts_with("\n"));
    EXPECT_TRUE(text.ends_with("\n"));
    // Each call logs the whole text once, with "#" before it and a line feed after it, so two
    // calls give two identical messages.
    EXPECT_EQ(ui.pane, "#" + text + "\n" + "#" + text + "\n");

    const char* marks[] = {"批量替换", "1、建立Excel替换信息表", "2、建立Word模板", "运行模拟：", "Word模板-李四",
                           "注意：", "1、", "2、", "3、", "4、", "5、", "6、", "(*1*)", "(*2*)", "(*3*)",
                           "7、", "TEXT()", "HH:MM:SS", "8、", "（1）", "（2）", "##名称##", "\n\n##终极解决方式：",
                           "Times New Roman"};
    std::size_t at = 0;
    for (const char* mark : marks) {
        const std::size_t found = text.find(mark, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << mark;
        // Each search starts past the end of the previous mark, so a mark found only earlier in
        // the text fails as out of order.
        at = found + std::string_view(mark).size();
    }
    // Last, the note on the menu "选项": one line per option, in the menu's order.
    at = text.find("\n9、菜单“选项”", at);
    ASSERT_NE(at, std::string::npos);
    // Each says what that option does: no line is empty or another option's.
    std::set<std::string> said;
    for (const OptionEntry& entry : option_entries) {
        // Each option's line is indented three spaces and gives its title, its flag in full-width
        // brackets, and a full-width colon.
        const std::string head = "\n   " + std::string(entry.title) + "（" + std::string(entry.flag) + "）：";
        const std::size_t found = text.find(head, at);
        ASSERT_NE(found, std::string::npos) << entry.title;
        const std::size_t from = found + head.size();
        const std::string what = text.substr(from, text.find('\n', from) - from);
        EXPECT_FALSE(what.empty()) << entry.title;
        EXPECT_TRUE(said.insert(what).second) << entry.title << " says what another option does";
        // Starting the next search just past this header means each option must appear after the
        // one before it, in option_entries order.
        at = found + 1;
    }
    // The last option's line must end the text: the line feed that ends it is the final line feed
    // of all.
    EXPECT_EQ(text.find('\n', text.find('\n', at) + 1), std::string::npos) << "a line after the last option";
}

} // namespace
} // namespace vandrel::test
