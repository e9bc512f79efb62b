// The batch on several worker threads: rows are made ahead but committed in row order, so the
// pane, the diagnostics and the documents are exactly those of one worker, and when row k fails
// no document of a later row exists.

#include "batch/batch.h"
#include "batch/run_command.h"
#include "office/docx_document.h"
#include "test_docx_support.h"
#include "test_rich_template.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace vandrel::test {
namespace {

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
        r.ok = run_command(r.ui, [&] { start_batch(r.ui, workers); });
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
        EXPECT_FALSE(run_command(ui, [&] { start_batch(ui, workers); }));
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
