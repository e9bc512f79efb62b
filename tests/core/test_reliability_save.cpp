// Saves that fail part way through a batch: a full disk, a read-only disk, a file-size limit, a
// name too long. The batch ends at that row with a message naming the file and the reason; the
// documents saved before it stay whole, and no temporary file is left.

#include "batch/batch.h"
#include "batch/run_command.h"
#include "office/atomic_file.h"
#include "office/docx_document.h"
#include "office/platform.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <string_view>
#include <vector>

namespace vandrel::test {
namespace {

// Text that deflate cannot shrink, so that each document takes about its size on disk.
std::string noise(std::size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < bytes)
        out += static_cast<char>('a' + random() % 26);
    return out;
}

struct SaveFailures : ::testing::Test {
    TempDir dir;

    // A template and a workbook in folder whose rows carry values of about the given sizes
    // (spread over several columns, as a cell holds at most 32767 characters).
    RecordingUi prepare(const fs::path& folder, const std::vector<std::size_t>& sizes)
    {
        constexpr std::size_t per_cell = 30000;
        std::size_t columns = 1;
        for (const std::size_t size : sizes)
            columns = std::max(columns, (size + per_cell - 1) / per_cell);
        RecordingUi ui;
        ui.word = office::path_text(folder / office::u8path("模板.docx"));
        ui.excel = dir.file("数据.xlsx");
        std::vector<std::vector<std::string>> rows = {{"哦名称哦"}};
        std::string body = paragraph("哦名称哦");
        for (std::size_t c = 0; c < columns; ++c) {
            rows[0].push_back("哦正文" + std::to_string(c) + "哦");
            body += paragraph(rows[0].back());
        }
        write_docx(ui.word, body);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            rows.push_back({"第" + std::to_string(i + 1) + "份"});
            for (std::size_t c = 0; c < columns; ++c)
                rows.back().push_back(noise(std::min(per_cell, sizes[i] - std::min(sizes[i], c * per_cell)) + 1,
                                            static_cast<unsigned>(i * 100 + c)));
        }
        write_workbook(ui.excel, rows);
        return ui;
    }

    // The batch's last pane line, after checking that the first `saved` documents are whole.
    static std::string fail_after(RecordingUi& ui, const fs::path& folder, std::size_t saved)
    {
        EXPECT_FALSE(run_command(ui, [&] { start_batch(ui); }));
        EXPECT_EQ(count(ui.pane, "生成新文件："), saved);
        for (std::size_t i = 1; i <= saved; ++i) {
            const std::string path = office::path_text(folder / office::u8path("模板-第" + std::to_string(i) + "份.docx"));
            EXPECT_NO_THROW(office::DocxDocument::open(path)) << path;
        }
        EXPECT_TRUE(temp_files(folder).empty());
        const auto lines = ui.lines();
        return lines.empty() ? std::string() : lines.back();
    }
};

// A small tmpfs fills up at the third document; then the same disk is made read-only.
TEST_F(SaveFailures, FullAndReadOnlyDisk)
{
    const fs::path disk = dir.path() / "disk";
    fs::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=160k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    RecordingUi ui = prepare(disk, {30000, 30000, 400000});
    write_file(office::path_text(disk / "笔记.txt"), "用户自己的文件");
    const std::string third = office::path_text(disk / office::u8path("模板-第3份.docx"));
    EXPECT_EQ(fail_after(ui, disk, 2),
              "运行出错：无法保存文件：" + third + "（磁盘空间不足）；已生成 2 个文件，第 4 行起的 1 个未生成");
    EXPECT_FALSE(fs::exists(office::u8path(third)));
    EXPECT_EQ(read_file(office::path_text(disk / "笔记.txt")), "用户自己的文件");

    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=160k"), 0);
    RecordingUi again;
    again.word = ui.word;
    again.excel = ui.excel;
    const std::string first = office::path_text(disk / office::u8path("模板-第1份.docx"));
    const std::string before = read_file(first);
    EXPECT_EQ(fail_after(again, disk, 0),
              "运行出错：无法保存文件：" + first + "（磁盘或文件夹是只读的）；已生成 0 个文件，第 2 行起的 3 个未生成");
    EXPECT_EQ(read_file(first), before);
}

// A file-size limit (as a quota gives) stops the second document half way.
TEST_F(SaveFailures, FileSizeLimit)
{
    RecordingUi ui = prepare(dir.path(), {1000, 200000, 1000});
    std::string last;
    {
        const FileSizeLimit limit(100000);
        last = fail_after(ui, dir.path(), 1);
    }
    EXPECT_EQ(last, "运行出错：无法保存文件：" + dir.file("模板-第2份.docx") +
                        "（文件超过了系统允许的大小）；已生成 1 个文件，第 3 行起的 2 个未生成");
}

// A name longer than the file system allows is refused before anything of that row is written.
TEST_F(SaveFailures, NamesTooLong)
{
    RecordingUi ui = prepare(dir.path(), {10, 10});
    std::string long_name;
    for (int i = 0; i < 60; ++i)
        long_name += "名";
    write_workbook(ui.excel, {{"哦名称哦"}, {"第1份"}, {long_name + long_name}});
    EXPECT_EQ(fail_after(ui, dir.path(), 1),
              "运行出错：工作表“替换信息”第 3 行的“哦名称哦”值“" + long_name + long_name +
                  "”不能用作文件名：生成的文件名过长（超过 255 个字节），请缩短这一列的值"
                  "；已生成 1 个文件，第 3 行起的 1 个未生成");
}

} // namespace
} // namespace vandrel::test
