// The batch on several worker threads: rows are made ahead but committed in row order, so the
// pane, the diagnostics and the documents are exactly those of one worker, and when row k fails
// no document of a later row exists. Also: a row rendered around the template's keyed runs and
// cells is exactly check_and_change on a fresh copy.

#include "batch/batch.h"
#include "batch/run_command.h"
#include "batch/substitution.h"
#include "office/docx_document.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace vandrel::test {
namespace {

// Keys in runs and cells, a key split over runs, a hyperlink, a run with a tab and a break,
// a paragraph without runs, cells spanning columns and rows, a nested table, a cell without keys.
std::string rich_body()
{
    const std::string cell_no_key = "<w:tc><w:p><w:r><w:t>没有关键字</w:t></w:r></w:p></w:tc>";
    return paragraph("尊敬的哦名称哦（先生/女士）") +
           paragraph({{"<w:b/>", "金额：哦金"}, {"<w:i/>", "额哦"}}) +
           "<w:p/>" +
           paragraph({{"", "前\t哦金额哦\n后"}, {"<w:b/>", "哦备注哦"}, {"", "无关"}}) +
           "<w:p><w:hyperlink><w:r><w:t>哦名称哦</w:t></w:r></w:hyperlink><w:r><w:t>哦名称哦</w:t></w:r></w:p>" +
           "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>"
           "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"3\"/></w:tcPr><w:p><w:r><w:t>合计哦金额哦</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" + paragraph("哦备注哦") + "</w:tc>" +
           cell_no_key +
           "<w:tc><w:p><w:r><w:t>哦名</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>称哦</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>" + cell_no_key +
           "<w:tc>" + paragraph("外哦名称哦") +
           "<w:tbl><w:tr><w:tc>" + paragraph("内哦名称哦") + "</w:tc></w:tr></w:tbl>" + paragraph("") + "</w:tc></w:tr>"
           "</w:tbl>" +
           paragraph("表后哦名称哦") +
           "<w:tbl><w:tr>" + cell_no_key + "</w:tr></w:tbl>";
}

replace_dict row_of(const std::vector<std::pair<std::string, std::string>>& items)
{
    replace_dict row;
    for (const auto& [key, value] : items)
        row.set(key, value);
    return row;
}

TEST(CompiledTemplate, GivesWhatCheckAndChangeGivesOnAFreshCopy)
{
    TempDir dir;
    const std::string code_made = dir.file("模板.docx");
    write_docx(code_made, rich_body());
    const std::vector<std::string> templates = {code_made, copy_fixture(dir, "writer-template.docx"),
                                                copy_fixture(dir, "python-docx-template.docx")};
    const std::vector<replace_dict> rows = {
        row_of({{"哦名称哦", "李四"}, {"哦金额哦", "3000"}, {"哦备注哦", "无"}}),
        // A value holding a later key is replaced again; one holding an earlier key is not;
        // a merged cell met again applies the row again.
        row_of({{"哦名称哦", "名哦金额哦"}, {"哦金额哦", "额哦名称哦哦金额哦"}, {"哦备注哦", "注哦备注哦"}}),
        // Tabs, line feeds and carriage returns in values; values equal to their keys.
        row_of({{"哦名称哦", "甲\t乙\n丙\r丁"}, {"哦金额哦", "哦金额哦"}, {"哦备注哦", " 前后空格 "}}),
        // What XML escapes, and text that looks like markup.
        row_of({{"哦名称哦", "A&B <c> \"d\" 'e' ]]> &amp;"}, {"哦金额哦", "<w:t>x</w:t>"}, {"哦备注哦", ""}}),
        // The empty key rewrites every run and cell.
        row_of({{"哦名称哦", "王五"}, {"", "·"}, {"哦金额哦", ""}}),
        row_of({{"没有的键", "x"}}),
    };
    for (const std::string& path : templates) {
        const office::DocxDocument document = office::DocxDocument::open(path);
        for (const replace_dict& row : rows) {
            const CompiledTemplate compiled(document, row);
            ASSERT_TRUE(compiled.fits(row)) << path;
            EXPECT_TRUE(compiled.renders_as_text()) << path;
            RecordingUi fast, plain;
            std::string xml;
            compiled.render(fast, row, xml);
            office::DocxDocument copy = document.clone();
            check_and_change(plain, copy, row);
            EXPECT_EQ(xml, copy.document_xml()) << path;
            EXPECT_EQ(fast.pane, plain.pane) << path;
            EXPECT_EQ(fast.diagnostics, plain.diagnostics) << path;
            // Rendering leaves the template as it was: the next row starts from it unchanged.
            std::string again;
            RecordingUi ignored;
            compiled.render(ignored, row, again);
            EXPECT_EQ(again, xml);
        }
    }
}

TEST(CompiledTemplate, FitsOnlyTheKeysItWasMadeFor)
{
    TempDir dir;
    write_docx(dir.file("模板.docx"), paragraph("哦名称哦"));
    const office::DocxDocument document = office::DocxDocument::open(dir.file("模板.docx"));
    const CompiledTemplate compiled(document, row_of({{"哦名称哦", "a"}, {"哦金额哦", "b"}}));
    EXPECT_TRUE(compiled.fits(row_of({{"哦名称哦", "c"}, {"哦金额哦", "d"}})));
    EXPECT_FALSE(compiled.fits(row_of({{"哦金额哦", "d"}, {"哦名称哦", "c"}})));
    EXPECT_FALSE(compiled.fits(row_of({{"哦名称哦", "c"}})));
}

struct BatchRun {
    RecordingUi ui;
    bool ok = false;
};

std::string name_of(std::size_t i)
{
    return "第" + std::to_string(i) + "份";
}

struct ParallelBatch : ::testing::Test {
    static constexpr std::size_t rows = 40;

    // A folder with the template and a workbook of `rows` rows; change(i, values) edits row i.
    fs::path prepare(const std::string& name,
                     const std::function<void(std::size_t, std::vector<std::string>&)>& change = {})
    {
        const fs::path folder = dir.path() / name;
        fs::create_directories(folder);
        write_docx(office::path_text(folder / office::u8path("合同.docx")), rich_body());
        std::vector<std::vector<std::string>> table = {{"哦名称哦", "哦金额哦", "哦备注哦"}};
        for (std::size_t i = 1; i <= rows; ++i) {
            std::vector<std::string> values = {name_of(i), std::to_string(i * 100), "备注哦名称哦" + std::to_string(i)};
            if (change)
                change(i, values);
            table.push_back(values);
        }
        write_workbook(office::path_text(folder / office::u8path("数据.xlsx")), table);
        return folder;
    }

    static void run(BatchRun& r, const fs::path& folder, unsigned workers)
    {
        r.ui.word = office::path_text(folder / office::u8path("合同.docx"));
        r.ui.excel = office::path_text(folder / office::u8path("数据.xlsx"));
        r.ok = run_command(r.ui, [&] { func_start(r.ui, workers); });
    }

    static std::string output(const fs::path& folder, std::size_t i)
    {
        return office::path_text(folder / office::u8path("合同-" + name_of(i) + ".docx"));
    }

    static std::string pane_in(const BatchRun& r, const fs::path& folder)
    {
        std::string pane = r.ui.pane;
        const std::string f = office::path_text(folder);
        for (std::size_t at = pane.find(f); at != std::string::npos; at = pane.find(f))
            pane.replace(at, f.size(), "<folder>");
        return pane;
    }

    TempDir dir;
};

TEST_F(ParallelBatch, SamePaneDiagnosticsAndDocumentsAsOneWorker)
{
    const fs::path one = prepare("one");
    const fs::path four = prepare("four");
    BatchRun a, b;
    run(a, one, 1);
    run(b, four, 4);
    ASSERT_TRUE(a.ok) << a.ui.pane;
    ASSERT_TRUE(b.ok) << b.ui.pane;
    EXPECT_EQ(pane_in(a, one), pane_in(b, four));
    ASSERT_EQ(a.ui.diagnostics.size(), b.ui.diagnostics.size());
    for (std::size_t i = 2; i < a.ui.diagnostics.size(); ++i)
        EXPECT_EQ(a.ui.diagnostics[i], b.ui.diagnostics[i]) << i;
    EXPECT_EQ(count(b.ui.pane, "生成新文件："), rows);
    for (std::size_t i = 1; i <= rows; ++i)
        EXPECT_EQ(part(output(one, i), "word/document.xml"), part(output(four, i), "word/document.xml")) << i;
    EXPECT_TRUE(temp_files(four).empty());
}

// Row 17 fails in three ways: a name that cannot be a file name, a value no document can hold,
// and a folder standing where its document would go (found only when the document is put in
// place). Rows 1 to 16 are written, no later one is, and the pane is that of one worker.
TEST_F(ParallelBatch, RowKFailsNoLaterDocumentExists)
{
    constexpr std::size_t k = 17;
    struct Case {
        const char* what;
        std::function<void(std::size_t, std::vector<std::string>&)> change;
        bool folder_in_the_way;
        std::string message_part;
    };
    const std::vector<Case> cases = {
        {"bad name", [](std::size_t i, std::vector<std::string>& v) { if (i == k) v[0] = "甲/乙"; }, false, "不能用作文件名"},
        {"control character", [](std::size_t i, std::vector<std::string>& v) { if (i == k) v[2] = std::string("a\x01b"); },
         false, "控制字符 U+"},
        {"folder in the way", {}, true, "已有同名的文件夹"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::map<unsigned, std::string> panes;
        for (unsigned workers : {1u, 4u}) {
            const fs::path folder = prepare("case" + std::to_string(n++), c.change);
            if (c.folder_in_the_way)
                fs::create_directories(office::u8path(output(folder, k)));
            BatchRun r;
            run(r, folder, workers);
            EXPECT_FALSE(r.ok) << c.what;
            const std::vector<std::string> lines = r.ui.lines();
            ASSERT_FALSE(lines.empty());
            EXPECT_TRUE(lines.back().starts_with("运行出错：")) << lines.back();
            EXPECT_NE(lines.back().find(c.message_part), std::string::npos) << c.what << ": " << lines.back();
            EXPECT_EQ(count(r.ui.pane, "生成新文件："), k - 1) << c.what;
            for (std::size_t i = 1; i < k; ++i)
                EXPECT_NO_THROW(office::DocxDocument::open(output(folder, i))) << c.what << " row " << i;
            for (std::size_t i = k + 1; i <= rows; ++i)
                EXPECT_FALSE(fs::exists(office::u8path(output(folder, i)))) << c.what << " row " << i;
            EXPECT_TRUE(temp_files(folder).empty()) << c.what;
            panes[workers] = pane_in(r, folder);
        }
        EXPECT_EQ(panes[1], panes[4]) << c.what;
    }
}

// A window closed mid-batch: the pane refuses its next line. The row being committed may stay
// written, but no later row's document is put in place, and no temporary file stays.
struct ClosingUi : RecordingUi {
    std::size_t left;
    explicit ClosingUi(std::size_t lines) : left(lines) {}
    void append(std::string_view text) override
    {
        if (left == 0)
            throw UiClosed();
        --left;
        RecordingUi::append(text);
    }
};

TEST_F(ParallelBatch, WindowClosedMidBatchStopsAtTheRowBeingShown)
{
    std::map<unsigned, std::vector<bool>> written;
    for (unsigned workers : {1u, 4u}) {
        const fs::path folder = prepare("closing" + std::to_string(workers));
        ClosingUi ui(200);
        ui.word = office::path_text(folder / office::u8path("合同.docx"));
        ui.excel = office::path_text(folder / office::u8path("数据.xlsx"));
        EXPECT_FALSE(run_command(ui, [&] { func_start(ui, workers); }));
        for (std::size_t i = 1; i <= rows; ++i)
            written[workers].push_back(fs::exists(office::u8path(output(folder, i))));
        EXPECT_TRUE(temp_files(folder).empty());
    }
    EXPECT_EQ(written[1], written[4]);
    EXPECT_TRUE(written[4].front());
    EXPECT_FALSE(written[4].back());
}

} // namespace
} // namespace vandrel::test
