// PDFs beside the documents: made by a converter process per worker, in chunks, each with a time
// limit; a document the converter cannot take, or takes too long over, is named and the rest go
// on. A stand-in for LibreOffice (a shell script taking its command line) shows each path; one
// test runs the real LibreOffice when it is installed.
#include "batch/pdf_export.h"
#include "test_docx_support.h"
#include "test_small_disk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using vandrel::PdfExport;
using vandrel::test::RecordingUi;
using vandrel::test::TempDir;
namespace fs = std::filesystem;

// A converter that writes a small whole PDF holding "PDF of <name>" for each document after
// --outdir, except that a document whose name holds "坏" is skipped (as LibreOffice skips a file
// it cannot open), one holding "卡" hangs, one holding "崩" ends the process with a failure, one
// holding "残" is cut short and one holding "满" is written until the disk is full, both with
// exit status 0 (as LibreOffice does). An argument beginning with "-" is an option to it.
std::string fake_converter(const TempDir& dir)
{
    const std::string path = dir.file("soffice");
    vandrel::test::write_file(path, R"(#!/bin/sh
echo "$0 $*" >> "$(dirname "$0")/calls.log"
while [ "$1" != "--outdir" ]; do shift; done
out="$2"; shift 2
for f in "$@"; do
  case "$f" in -*) continue ;; esac
  name=$(basename "$f" .docx)
  case "$name" in
    *坏*) continue ;;
    *卡*) sleep 30 ;;
    *崩*) exit 9 ;;
    *残*) printf '%%PDF-1.4\nPDF of' > "$out/$name.pdf"; continue ;;
    *满*) (printf '%%PDF-1.4\n'; cat /dev/zero) > "$out/$name.pdf" 2>/dev/null; continue ;;
  esac
  printf '%%PDF-1.4\nPDF of %s\n%%%%EOF\n' "$name" > "$out/$name.pdf"
done
)");
    ::chmod(path.c_str(), 0755);
    return path;
}

PdfExport::Settings settings(const std::string& program, unsigned processes = 2)
{
    PdfExport::Settings s;
    s.program = program;
    s.processes = processes;
    s.chunk = 3;
    s.chunk_limit = 1500ms;
    s.per_document = 0ms;
    return s;
}

std::vector<std::string> documents(const TempDir& dir, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(dir.file(name + ".docx"));
        vandrel::test::write_file(paths.back(), "docx");
    }
    return paths;
}

std::vector<std::string> leftovers(const TempDir& dir)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (vandrel::office::path_text(entry.path().filename()).starts_with(".vandrel-pdf-"))
            out.push_back(vandrel::office::path_text(entry.path()));
    return out;
}

TEST(PdfExport, EveryDocumentGetsItsPdfBesideIt)
{
    TempDir dir;
    const std::string program = fake_converter(dir);
    std::vector<std::string> names;
    for (int i = 1; i <= 10; ++i)
        names.push_back("模板-员工" + std::to_string(i));
    const std::vector<std::string> paths = documents(dir, names);
    RecordingUi ui;
    {
        PdfExport pdf(settings(program), paths.size());
        for (const std::string& path : paths) {
            pdf.add(path);
            pdf.show_progress(ui);
        }
        pdf.finish(ui);
    }
    for (const std::string& name : names)
        EXPECT_NE(vandrel::test::read_file(dir.file(name + ".pdf")).find("PDF of " + name + "\n"), std::string::npos);
    EXPECT_TRUE(ui.pane.ends_with("#正在生成 PDF：10/10\n")) << ui.pane;
    EXPECT_EQ(ui.pane.find("无法生成"), std::string::npos) << ui.pane;
    // With the combined document among them, the count says which one is beyond the rows.
    RecordingUi with_combined;
    {
        PdfExport pdf(settings(program), 2, true);
        for (const std::string& path : {paths[0], paths[1]}) {
            pdf.add(path);
            pdf.show_progress(with_combined);
        }
        pdf.finish(with_combined);
    }
    EXPECT_TRUE(with_combined.pane.ends_with("#正在生成 PDF：2/2（其中 1 个是合并文档的）\n")) << with_combined.pane;
    // Each process has a profile of its own, never the user's.
    const std::string calls = vandrel::test::read_file(dir.file("calls.log"));
    EXPECT_NE(calls.find("-env:UserInstallation=file:///"), std::string::npos) << calls;
    EXPECT_NE(calls.find("--headless"), std::string::npos);
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST(PdfExport, ADocumentThatFailsIsNamedAndTheRestGoOn)
{
    // Skipped, hung past the limit, and crashed on: each named with its reason, every other
    // document converted, including those after the one the process was stopped on.
    TempDir dir;
    const std::string program = fake_converter(dir);
    const std::vector<std::string> paths = documents(dir, {"甲", "坏", "乙", "卡", "丙", "丁", "崩", "戊", "己"});
    RecordingUi ui;
    {
        PdfExport pdf(settings(program, 1), paths.size());
        for (const std::string& path : paths)
            pdf.add(path);
        pdf.finish(ui);
    }
    for (const char* name : {"甲", "乙", "丙", "丁", "戊", "己"})
        EXPECT_TRUE(fs::exists(vandrel::office::u8path(dir.file(std::string(name) + ".pdf")))) << name << ui.pane;
    EXPECT_NE(ui.pane.find("#无法生成 PDF：" + dir.file("坏.docx") + "（LibreOffice 未能打开或转换这个文件）\n"),
              std::string::npos)
        << ui.pane;
    EXPECT_NE(ui.pane.find("#无法生成 PDF：" + dir.file("卡.docx") + "（LibreOffice 用时超过 1 秒，已停止）\n"),
              std::string::npos)
        << ui.pane;
    EXPECT_NE(ui.pane.find("#无法生成 PDF：" + dir.file("崩.docx") + "（LibreOffice 意外退出）\n"), std::string::npos)
        << ui.pane;
    EXPECT_TRUE(ui.pane.ends_with("#正在生成 PDF：6/9\n#提示：有 3 个文件没有生成 PDF（见上面“无法生成 PDF”的行），其余 6 个已生成\n"))
        << ui.pane;
    EXPECT_TRUE(leftovers(dir).empty());
}

void convert_all(const PdfExport::Settings& s, const std::vector<std::string>& paths, RecordingUi& ui)
{
    PdfExport pdf(s, paths.size());
    for (const std::string& path : paths)
        pdf.add(path);
    pdf.finish(ui);
}

TEST(PdfExport, APdfCutShortIsNeverPutInPlace)
{
    // The converter exits 0 after a write that failed: the file it left is no PDF.
    TempDir dir;
    const std::vector<std::string> paths = documents(dir, {"甲", "残", "乙"});
    RecordingUi ui;
    convert_all(settings(fake_converter(dir), 1), paths, ui);
    EXPECT_FALSE(fs::exists(vandrel::office::u8path(dir.file("残.pdf"))));
    EXPECT_TRUE(fs::exists(vandrel::office::u8path(dir.file("乙.pdf"))));
    EXPECT_NE(ui.pane.find("#无法生成 PDF：" + dir.file("残.docx") + "（LibreOffice 生成的 PDF 不完整）\n"),
              std::string::npos)
        << ui.pane;
    EXPECT_NE(ui.pane.find("其余 2 个已生成"), std::string::npos) << ui.pane;
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST(PdfExport, AFullDiskIsNamedAsTheReason)
{
    vandrel::test::SmallDisk disk(256 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here (not root)";
    TempDir tools;
    std::vector<std::string> paths;
    for (const char* name : {"甲", "满"}) {
        paths.push_back(disk.file(std::string(name) + ".docx"));
        vandrel::test::write_file(paths.back(), "docx");
    }
    RecordingUi ui;
    convert_all(settings(fake_converter(tools), 1), paths, ui);
    EXPECT_NE(ui.pane.find("#无法生成 PDF：" + paths[1] + "（磁盘空间不足）\n"), std::string::npos) << ui.pane;
    EXPECT_FALSE(fs::exists(vandrel::office::u8path(disk.file("满.pdf"))));
    EXPECT_TRUE(fs::exists(vandrel::office::u8path(disk.file("甲.pdf"))));
}

TEST(PdfExport, BareNamesAreConvertedBesideTheDocuments)
{
    // Documents named without a folder, in a folder on another file system than the temporary
    // folder, one of them beginning with "-": LibreOffice is given absolute paths, and the work
    // stays on the documents' own file system.
    vandrel::test::SmallDisk disk(4 << 20);
    TempDir plain;
    const fs::path folder = disk.mounted() ? disk.path() : plain.path();
    TempDir tools;
    for (const char* name : {"甲", "-信"})
        vandrel::test::write_file(vandrel::office::path_text(folder / vandrel::office::u8path(std::string(name) + ".docx")),
                                  "docx");
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    RecordingUi ui;
    convert_all(settings(fake_converter(tools), 1), {"甲.docx", "-信.docx"}, ui);
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(folder / vandrel::office::u8path("甲.pdf"))) << ui.pane;
    EXPECT_TRUE(fs::exists(folder / vandrel::office::u8path("-信.pdf"))) << ui.pane;
    EXPECT_EQ(ui.pane.find("无法生成"), std::string::npos) << ui.pane;
}

TEST(PdfExport, WithoutLibreOfficeOneLineSaysWhatToInstall)
{
    TempDir dir;
    const std::vector<std::string> paths = documents(dir, {"甲"});
    RecordingUi ui;
    PdfExport pdf(settings(""), 1);
    pdf.add(paths[0]);
    pdf.finish(ui);
    EXPECT_EQ(ui.pane, "#生成 PDF 需要 LibreOffice：sudo apt install libreoffice-writer\n");
}

TEST(PdfExport, ADroppedExportStopsItsProcessesAndLeavesNothingBehind)
{
    TempDir dir;
    const std::string program = fake_converter(dir);
    const std::vector<std::string> paths = documents(dir, {"卡一", "卡二"});
    const auto begun = std::chrono::steady_clock::now();
    {
        PdfExport::Settings s = settings(program);
        s.chunk_limit = 60s;
        PdfExport pdf(s, paths.size());
        for (const std::string& path : paths)
            pdf.add(path);
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 20s);
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST(PdfExport, LibreOfficeMakesRealPdfs)
{
    PdfExport::Settings s = PdfExport::installed();
    if (s.program.empty())
        GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* name : {"报告-甲", "报告-乙", "报告-丙"}) {
        paths.push_back(dir.file(std::string(name) + ".docx"));
        vandrel::test::write_docx(paths.back(), vandrel::test::paragraph(std::string("内容") + name));
    }
    // Cut short, the package cannot be opened (a text file would be converted as text).
    paths.push_back(dir.file("报告-坏.docx"));
    const std::string whole = vandrel::test::read_file(paths[0]);
    vandrel::test::write_file(paths.back(), whole.substr(0, whole.size() / 2));
    RecordingUi ui;
    {
        PdfExport pdf(s, paths.size());
        for (const std::string& path : paths)
            pdf.add(path);
        pdf.finish(ui);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        fs::path pdf = vandrel::office::u8path(paths[i]);
        pdf.replace_extension(".pdf");
        EXPECT_TRUE(vandrel::test::read_file(vandrel::office::path_text(pdf)).starts_with("%PDF-")) << paths[i];
    }
    EXPECT_TRUE(ui.pane.ends_with("#正在生成 PDF：3/4\n#提示：有 1 个文件没有生成 PDF（见上面“无法生成 PDF”的行），其余 3 个已生成\n"))
        << ui.pane;
    EXPECT_NE(ui.pane.find("#无法生成 PDF：" + paths[3]), std::string::npos) << ui.pane;
}

} // namespace
