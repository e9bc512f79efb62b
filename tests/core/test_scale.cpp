// A long batch keeps its memory steady: what a document needs is given back before the next, so
// the resident size after the last of 10,000 documents is that after the first thousand.

#include "batch/batch.h"
#include "batch/run_command.h"
#include "office/docx_document.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#define VANDREL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANDREL_TEST_ASAN 1
#endif
#endif

namespace vandrel::test {
namespace {

// Resident bytes of this process, or 0 where the system does not say.
std::size_t resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    if (!(statm >> pages >> resident))
        return 0;
    return resident * 4096;
}

// Keeps nothing of the pane but counts the documents, and notes the resident size at two of them.
struct MeasuringUi : Log {
    std::string word, excel;
    std::size_t documents = 0;
    std::size_t resident_at_1000 = 0;
    std::size_t resident_at_last = 0;
    std::size_t last = 0;
    std::string last_line;

    void append(std::string_view text) override
    {
        last_line.assign(text);
        if (!text.starts_with("#生成新文件："))
            return;
        ++documents;
        if (documents == 1000)
            resident_at_1000 = resident_bytes();
        if (documents == last)
            resident_at_last = resident_bytes();
    }
    std::string word_path() { return word; }
    std::string excel_path() { return excel; }
    std::string date_format() { return "yyyy年mm月dd日"; }
    void diagnostic(std::string_view) override {}
};

TEST(Scale, TenThousandRowsWithSteadyMemory)
{
#ifdef VANDREL_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer holds freed memory back, so resident sizes say nothing here";
#endif
    if (resident_bytes() == 0)
        GTEST_SKIP() << "no /proc/self/statm";
    TempDir dir;
    MeasuringUi ui;
    ui.word = copy_fixture(dir, "writer-template.docx", "工资单.docx");
    ui.excel = dir.file("数据.xlsx");
    std::vector<std::vector<std::string>> rows = {{"哦名称哦", "哦金额哦", "哦备注哦", "哦日期哦"}};
    constexpr std::size_t n = 10000;
    for (std::size_t i = 1; i <= n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "员工%05zu", i);
        // Values of growing length, so that no buffer is sized once by the first rows.
        rows.push_back({name, std::to_string(i * 37) + ".5", std::string(i % 97, 'x') + "备注",
                        "2024年" + std::to_string(i % 12 + 1) + "月"});
    }
    write_workbook(ui.excel, rows);
    ui.last = n;

    ASSERT_TRUE(run_command(ui, [&] { start_batch(ui); }));
    EXPECT_EQ(ui.last_line, "#------------程序运行完成---------------\n");
    EXPECT_EQ(ui.documents, n);
    ASSERT_GT(ui.resident_at_1000, 0u);
    std::printf("resident after 1,000 documents: %.1f MB, after %zu: %.1f MB\n", ui.resident_at_1000 / 1048576.0, n,
                ui.resident_at_last / 1048576.0);
    // Growth per document would show as tens of megabytes over 9,000 documents.
    EXPECT_LT(ui.resident_at_last, ui.resident_at_1000 + (std::size_t{2} << 20))
        << "resident after 1,000 documents: " << ui.resident_at_1000 << ", after " << n << ": "
        << ui.resident_at_last;
    // The last one is whole.
    const office::DocxDocument last = office::DocxDocument::open(dir.file("工资单-员工10000.docx"));
    EXPECT_FALSE(last.document_xml().empty());
}

} // namespace
} // namespace vandrel::test
