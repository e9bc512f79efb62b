// Faults a user's files or a hostile input can bring to vandrel-batch: the template reached by a
// second name, values the parser would cut short, a workbook that is a pipe, files to convert
// named like options or that are no files, a stray cell far below the data, a value too long to
// quote. Each run is the real program, with a time limit.

#include "office/docx_document.h"
#include "office/platform.h"
#include "test_docx_support.h"
#include "test_xlsx_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

namespace vandrel::test {
namespace {

using namespace std::chrono_literals;

struct Outcome {
    // The exit status; -1 when the program had to be killed at its time limit.
    int status = -1;
    std::string out;
};

// vandrel-batch started with args, in folder, its output going to out; with tools (when given)
// first in PATH.
pid_t start_vandrel_batch(const fs::path& folder, const std::vector<std::string>& args, const std::string& out,
                          const std::string& tools = {})
{
    const std::string path = tools.empty() ? std::string(std::getenv("PATH")) : tools + ":" + std::getenv("PATH");
    const std::string program = std::string(VANDREL_BIN_DIR) + "/vandrel-batch";
    const pid_t pid = fork();
    if (pid == 0) {
        if (setenv("PATH", path.c_str(), 1) != 0 || chdir(folder.c_str()) != 0 || !freopen(out.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// How the run pid, writing to out, ends; killed after limit.
Outcome finish(pid_t pid, const std::string& out, std::chrono::seconds limit = 60s)
{
    Outcome run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.out = read_file(out);
            fs::remove(out);
            return run;
        }
        std::this_thread::sleep_for(10ms);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(out);
    fs::remove(out);
    return run;
}

// vandrel-batch with args, in folder, killed after limit; with tools (when given) first in PATH.
Outcome vandrel_batch(const fs::path& folder, const std::vector<std::string>& args, std::chrono::seconds limit = 60s,
                      const std::string& tools = {})
{
    const std::string out = office::path_text(folder / ".stdout");
    return finish(start_vandrel_batch(folder, args, out, tools), out, limit);
}

std::string first_paragraph_of(const std::string& path)
{
    const office::DocxDocument doc = office::DocxDocument::open(path);
    return doc.paragraph_text(doc.paragraphs().at(0));
}

std::set<std::string> documents(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".docx")
            names.insert(office::path_text(entry.path().filename()));
    return names;
}

TEST(Faults, NoDocumentIsWrittenOverTheTemplateOrTheWorkbookByAnyName)
{
    // The template (or the workbook) is the very file a row's document is named as, reached
    // through a symbolic link or a hard link: that row gets the next free number instead.
    enum class Link { symbolic, hard };
    const struct {
        Link link;
        bool workbook;
    } cases[] = {{Link::symbolic, false}, {Link::hard, false}, {Link::symbolic, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.workbook ? "workbook" : "template") + (c.link == Link::hard ? ", hard" : ", symbolic"));
        TempDir dir;
        // The file itself bears the name of row 2's document.
        const std::string real = dir.file("合同-张三.docx");
        const std::string word = dir.file("合同.docx");
        const std::string excel = dir.file("数据.xlsx");
        const std::vector<std::vector<std::string>> rows = {{"哦名称哦"}, {"李四"}, {"张三"}, {"张三(2)"}};
        if (c.workbook) {
            write_docx(word, paragraph("哦名称哦"));
            write_workbook(real, rows);
        } else {
            write_docx(real, paragraph("哦名称哦"));
            write_workbook(excel, rows);
        }
        const std::string& second = c.workbook ? excel : word;
        if (c.link == Link::symbolic)
            fs::create_symlink("合同-张三.docx", office::u8path(second));
        else
            fs::create_hard_link(office::u8path(real), office::u8path(second));
        const std::string before = read_file(real);

        const Outcome run = vandrel_batch(dir.path(), {word, excel});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(read_file(real), before);
        EXPECT_EQ(first_paragraph_of(dir.file("合同-张三(3).docx")), "张三");
        EXPECT_EQ(first_paragraph_of(dir.file("合同-张三(2).docx")), "张三(2)");
        EXPECT_NE(run.out.find("#提示：有的文件名指向所选的文件，为了不覆盖它，这些行的文件名加上了编号：“合同-张三.docx”就是" +
                               std::string(c.workbook ? "Excel 文件" : "模板") + "本身（第 3 行 → 合同-张三(3).docx）\n"),
                  std::string::npos)
            << run.out;
    }
}

TEST(Faults, ACharacterXmlCannotCarryIsRefusedNeverCut)
{
    // "12&#0;34" would be read as "12"; "_x0000_" is the same character in Excel's own escape.
    for (const std::string value : {"12&#0;34", "12&#x00;34", "12_x0000_34"}) {
        SCOPED_TRACE(value);
        TempDir dir;
        const std::string word = dir.file("模板.docx");
        const std::string excel = dir.file("数据.xlsx");
        write_docx(word, paragraph("金额：哦金额哦"));
        write_package(excel, single_sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                                          "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>3</v></c></row>",
                                          "<si><t>哦名称哦</t></si><si><t>哦金额哦</t></si><si><t>甲</t></si><si><t>" +
                                              value + "</t></si>"));
        const Outcome run = vandrel_batch(dir.path(), {word, excel});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("工作表“替换信息”第 2 行“哦金额哦”列的值含有控制字符 U+0000，无法写入 Word 文档"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(documents(dir.path()), std::set<std::string>{"模板.docx"});
    }
}

TEST(Faults, ANulInTheNameKeepsItsMessageWhole)
{
    TempDir dir;
    const std::string word = dir.file("模板.docx");
    const std::string excel = dir.file("数据.xlsx");
    write_docx(word, paragraph("哦名称哦"));
    write_package(excel, single_sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>",
                                      "<si><t>哦名称哦</t></si><si><t>甲_x0000_乙</t></si>"));
    const Outcome run = vandrel_batch(dir.path(), {word, excel});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find('\0'), std::string::npos);
    EXPECT_NE(run.out.find("不能用作文件名：含有空字符"), std::string::npos) << run.out;
}

TEST(Faults, AValueTooLongToQuoteIsShortenedInItsMessage)
{
    TempDir dir;
    const std::string word = dir.file("模板.docx");
    const std::string excel = dir.file("数据.xlsx");
    write_docx(word, paragraph("哦名称哦"));
    write_package(excel, single_sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>哦名称哦</t></is></c></row>"
                                      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>甲/" +
                                      std::string(1 << 20, 'x') + "</t></is></c></row>"));
    const Outcome run = vandrel_batch(dir.path(), {word, excel});
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(run.out.size(), 2000u);
    EXPECT_NE(run.out.find("的“哦名称哦”值“甲/xxxx"), std::string::npos) << run.out.substr(0, 2000);
    EXPECT_NE(run.out.find("…”不能用作文件名：含有“/”"), std::string::npos) << run.out.substr(0, 2000);
}

TEST(Faults, AWorkbookThatIsAPipeIsRefused)
{
    TempDir dir;
    const std::string word = dir.file("模板.docx");
    const std::string excel = dir.file("数据.xlsx");
    write_docx(word, paragraph("哦名称哦"));
    ASSERT_EQ(mkfifo(excel.c_str(), 0600), 0);
    const Outcome run = vandrel_batch(dir.path(), {word, excel}, 20s);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("（不是普通文件）"), std::string::npos) << run.out;
}

TEST(Faults, FilesToConvertAreGivenToLibreOfficeAbsoluteAndOnlyWhenTheyAreFiles)
{
    // A stand-in for LibreOffice notes its arguments and "converts" by copying a ready template
    // or workbook under the name LibreOffice would give it.
    TempDir dir;
    TempDir tools;
    write_docx(tools.file("made.docx"), paragraph("哦名称哦"));
    write_workbook(tools.file("made.xlsx"), {{"哦名称哦"}, {"甲"}});
    write_file(tools.file("soffice"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >>" + tools.file("arguments") +
                                          "\nwhile [ \"$1\" != --outdir ]; do shift; done\n"
                                          "mkdir -p \"$2\"; name=$(basename -- \"$3\"); stem=${name%.*}\n"
                                          "case $name in *.csv) cp " + tools.file("made.xlsx") + " \"$2/$stem.xlsx\";; "
                                          "*) cp " + tools.file("made.docx") + " \"$2/$stem.docx\";; esac\n");
    ::chmod(tools.file("soffice").c_str(), 0755);

    // Names beginning with "-", given as they lie in the folder the batch is started in.
    write_file(dir.file("-合同.rtf"), "{\\rtf1 }");
    write_file(dir.file("-数据.csv"), "哦名称哦\n甲\n");
    const Outcome made = vandrel_batch(dir.path(), {"--convert", "--", "-合同.rtf", "-数据.csv"}, 60s, tools.file(""));
    EXPECT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(first_paragraph_of(dir.file("-合同-甲.docx")), "甲");
    std::size_t files = 0;
    const std::string arguments = read_file(tools.file("arguments"));
    for (std::size_t at = 0, end; (end = arguments.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string argument = arguments.substr(at, end - at);
        EXPECT_FALSE(argument.starts_with("-") && !argument.starts_with("--") && !argument.starts_with("-env:UserInstallation=file:///"))
            << argument;
        // The CSV goes under the name of the sheet it becomes.
        if (argument.ends_with("/-合同.rtf") || argument.ends_with("/替换信息.csv")) {
            EXPECT_TRUE(argument.starts_with("/")) << argument;
            ++files;
        }
    }
    EXPECT_EQ(files, 2u);

    // What is not a file of its own is refused before LibreOffice starts, and nothing is written.
    fs::remove(office::u8path(tools.file("arguments")));
    write_docx(dir.file("合同.docx"), paragraph("哦名称哦"));
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"乙"}});
    fs::create_directory(office::u8path(dir.file("文件夹.doc")));
    ASSERT_EQ(mkfifo(dir.file("管道.et").c_str(), 0600), 0);
    write_file(dir.file("空.csv"), "");
    const struct {
        std::string word, excel, says;
    } refused[] = {
        {"文件夹.doc", "数据.xlsx", "文件无法读取：" + dir.file("文件夹.doc") + "（不是普通文件）"},
        {"合同.docx", "管道.et", "文件无法读取：" + dir.file("管道.et") + "（不是普通文件）"},
        {"没有.wps", "数据.xlsx", "文件不存在：" + dir.file("没有.wps")},
        {"合同.docx", "空.csv", "文件无法读取：" + dir.file("空.csv") + "（文件是空的）"},
    };
    for (const auto& c : refused) {
        const Outcome run = vandrel_batch(dir.path(), {"--convert", dir.file(c.word), dir.file(c.excel)}, 20s, tools.file(""));
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("#运行出错：" + c.says + "\n"), std::string::npos) << run.out;
    }
    EXPECT_FALSE(fs::exists(office::u8path(tools.file("arguments"))));
    EXPECT_EQ(documents(dir.path()), (std::set<std::string>{"-合同-甲.docx", "合同.docx"}));
}

TEST(Faults, APdfNotMadeFailsTheRunAfterTheDocuments)
{
    // LibreOffice exits 0 and leaves a PDF cut short (as on a full disk): every document is
    // written, the PDF is named, and the exit status says the run failed.
    TempDir dir;
    TempDir tools;
    write_file(tools.file("soffice"), "#!/bin/sh\nwhile [ \"$1\" != --outdir ]; do shift; done\n"
                                      "for f in \"$3\"; do printf '%%PDF-1.4' > \"$2/$(basename \"$f\" .docx).pdf\"; done\n");
    ::chmod(tools.file("soffice").c_str(), 0755);
    const std::string word = dir.file("模板.docx");
    const std::string excel = dir.file("数据.xlsx");
    write_docx(word, paragraph("哦名称哦"));
    write_workbook(excel, {{"哦名称哦"}, {"甲"}});
    const Outcome run = vandrel_batch(dir.path(), {"--pdf", word, excel}, 60s, tools.file(""));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(documents(dir.path()), (std::set<std::string>{"模板.docx", "模板-甲.docx"}));
    EXPECT_NE(run.out.find("#无法生成 PDF：" + dir.file("模板-甲.docx") + "（LibreOffice 生成的 PDF 不完整）\n"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(office::u8path(dir.file("模板-甲.pdf"))));
}

TEST(Faults, ADocumentTypeDeclarationIsNotCopiedIntoTheDocuments)
{
    TempDir dir;
    const std::string word = dir.file("模板.docx");
    const std::string excel = dir.file("数据.xlsx");
    std::string document = document_xml(paragraph("致：哦名称哦&x;"));
    document.insert(document.find("<w:document"),
                    "<!DOCTYPE w:document [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>");
    write_zip(word, minimal_docx(document));
    write_workbook(excel, {{"哦名称哦"}, {"甲"}});
    const Outcome run = vandrel_batch(dir.path(), {word, excel});
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string made = part(dir.file("模板-甲.docx"), "word/document.xml");
    EXPECT_EQ(made.find("DOCTYPE"), std::string::npos) << made;
    EXPECT_EQ(made.find("root:"), std::string::npos);
    EXPECT_NE(made.find("致：甲"), std::string::npos) << made;
}

TEST(Faults, WhollyEmptyRowsBeforeAStrayCellAreNotNumbered)
{
    // A cell far below the data makes every row up to it wholly empty; numbered, each would be a
    // document of its own. They share the first one's name, one written over the other; the row
    // of the stray cell is a row of its own.
    TempDir dir;
    const std::string word = dir.file("模板.docx");
    const std::string excel = dir.file("数据.xlsx");
    write_docx(word, paragraph("哦名称哦"));
    write_package(excel, single_sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>哦名称哦</t></is></c>"
                                      "<c r=\"B1\" t=\"inlineStr\"><is><t>哦金额哦</t></is></c></row>"
                                      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>甲</t></is></c></row>"
                                      "<row r=\"2000\"><c r=\"B2000\" t=\"inlineStr\"><is><t> </t></is></c></row>"));
    const Outcome run = vandrel_batch(dir.path(), {word, excel});
    EXPECT_EQ(run.status, 0) << run.out.substr(0, 2000);
    EXPECT_EQ(documents(dir.path()), (std::set<std::string>{"模板.docx", "模板-甲.docx", "模板-.docx", "模板-(2).docx"}));
}

// Whether process pid waits for a file lock (Linux lists the waiters in /proc/locks with "->").
bool waits_for_a_lock(pid_t pid)
{
    std::istringstream locks(read_file("/proc/locks"));
    const std::string owner = " " + std::to_string(pid) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(owner) != std::string::npos)
            return true;
    return false;
}

TEST(Faults, TwoRunsBesideOneTemplateTakeTurns)
{
    // The first run holds its turn while a stand-in for LibreOffice waits for a gate to make
    // its PDFs; a second run, of another workbook beside the same template, waits for it and
    // says so, and writes once the first has ended.
    TempDir dir;
    TempDir tools;
    const std::string started = tools.file("started");
    const std::string gate = tools.file("gate");
    write_file(tools.file("soffice"), "#!/bin/sh\n: > '" + started + "'\nwhile [ ! -e '" + gate +
                                          "' ]; do sleep 0.05; done\n"
                                          "while [ \"$1\" != --outdir ]; do shift; done\nout=\"$2\"; shift 2\n"
                                          "for f; do printf '%%PDF-1.4\\n%%%%EOF\\n' > \"$out/$(basename \"$f\" .docx).pdf\"; done\n");
    ::chmod(tools.file("soffice").c_str(), 0755);
    const std::string word = dir.file("模板.docx");
    write_docx(word, paragraph("哦名称哦：哦批哦"));
    write_workbook(dir.file("一.xlsx"), {{"哦名称哦", "哦批哦"}, {"甲", "一"}, {"乙", "一"}, {"共", "一"}});
    write_workbook(dir.file("二.xlsx"), {{"哦名称哦", "哦批哦"}, {"丙", "二"}, {"丁", "二"}, {"共", "二"}});

    const std::string first_out = tools.file("first.out");
    const std::string second_out = tools.file("second.out");
    const pid_t first = start_vandrel_batch(dir.path(), {"--pdf", word, dir.file("一.xlsx")}, first_out, tools.file(""));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(started)) << read_file(first_out);
    const pid_t second = start_vandrel_batch(dir.path(), {word, dir.file("二.xlsx")}, second_out);
    while (!waits_for_a_lock(second) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(waits_for_a_lock(second));
    EXPECT_FALSE(fs::exists(office::u8path(dir.file("模板-丙.docx"))));
    write_file(gate, "");

    const Outcome one = finish(first, first_out);
    const Outcome two = finish(second, second_out);
    EXPECT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(two.status, 0) << two.out;
    EXPECT_EQ(count(one.out, "上一批文件还在生成"), 0u) << one.out;
    EXPECT_TRUE(two.out.starts_with("#提示：上一批文件还在生成，本批将等它完成后开始\n")) << two.out;
    EXPECT_EQ(documents(dir.path()), (std::set<std::string>{"模板.docx", "模板-甲.docx", "模板-乙.docx", "模板-共.docx",
                                                            "模板-丙.docx", "模板-丁.docx"}));
    // The first run's documents and PDFs all came before the second run's documents.
    fs::file_time_type first_done = fs::file_time_type::min();
    for (const char* name : {"模板-甲.docx", "模板-乙.docx", "模板-甲.pdf", "模板-乙.pdf", "模板-共.pdf"})
        first_done = std::max(first_done, fs::last_write_time(office::u8path(dir.file(name))));
    for (const char* name : {"模板-丙.docx", "模板-丁.docx", "模板-共.docx"})
        EXPECT_GE(fs::last_write_time(office::u8path(dir.file(name))), first_done) << name;
    EXPECT_EQ(first_paragraph_of(dir.file("模板-共.docx")), "共：二");
    // Nothing else is left in the folder.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.insert(office::path_text(entry.path().filename()));
    EXPECT_EQ(left, (std::set<std::string>{"模板.docx", "一.xlsx", "二.xlsx", "模板-甲.docx", "模板-乙.docx",
                                           "模板-共.docx", "模板-丙.docx", "模板-丁.docx", "模板-甲.pdf", "模板-乙.pdf",
                                           "模板-共.pdf"}));
}

} // namespace
} // namespace vandrel::test
