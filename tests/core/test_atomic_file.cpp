// The one way a file is saved: written whole beside its target under a temporary name, then
// renamed over it. A failure names the file and the reason and leaves the older file and no
// temporary behind.

#include "office/atomic_file.h"
#include "office/failure.h"
#include "office/platform.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#ifdef __linux__
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#endif

namespace vandrel::test {
namespace {

std::vector<std::string> entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(office::path_text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// Many pieces, empty ones among them, are written whole and in order, replacing an older file.
TEST(AtomicFile, PiecesInOrderReplaceTheOlderFile)
{
    std::vector<std::string> texts;
    std::string whole;
    for (int i = 0; i < 3000; ++i) {
        texts.push_back(i % 7 == 0 ? std::string() : std::string(static_cast<std::size_t>(i % 500), static_cast<char>('a' + i % 26)));
        whole += texts.back();
    }
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    TempDir dir;
    const std::string target = dir.file("工资表-李四.docx");
    write_file(target, "older");
    office::write_file_atomically(office::u8path(target), pieces);
    EXPECT_TRUE(read_file(target) == whole);
    office::write_file_atomically(office::u8path(target), std::string_view("newer"));
    EXPECT_EQ(read_file(target), "newer");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"工资表-李四.docx"});
}

// The temporary file stands beside the target under a name that fits where the target's own
// name fits, and is gone unless it was committed.
TEST(AtomicFile, TemporaryBesideTheTargetAndGoneWithoutCommit)
{
    TempDir dir;
    std::string long_name;
    while (long_name.size() < 240)
        long_name += "名";
    for (const std::string& name : {std::string("工资表-王五.docx"), long_name + ".docx"}) {
        const fs::path target = office::u8path(dir.file(name));
        {
            office::AtomicFile file(target);
            const std::string temp = office::path_text(file.temp_path().filename());
            EXPECT_EQ(file.temp_path().parent_path(), target.parent_path());
            EXPECT_TRUE(temp.starts_with(".")) << temp;
            EXPECT_NE(temp.find(".vandrel-tmp-"), std::string::npos) << temp;
            EXPECT_LE(temp.size(), 255u);
            const std::string kept = temp.substr(1, temp.find(".vandrel-tmp-") - 1);
            EXPECT_TRUE(name.starts_with(kept)) << temp;
            write_file(office::path_text(file.temp_path()), "x");
        }
        EXPECT_TRUE(entries(dir.path()).empty());
    }
    {
        const fs::path target = office::u8path(dir.file("工资表-王五.docx"));
        office::AtomicFile file(target);
        write_file(office::path_text(file.temp_path()), "done");
        file.commit();
    }
    EXPECT_EQ(read_file(dir.file("工资表-王五.docx")), "done");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"工资表-王五.docx"});
}

TEST(AtomicFile, FailuresNameTheFileAndLeaveNothing)
{
    TempDir dir;
    fs::create_directory(office::u8path(dir.file("同名.docx")));
    const struct {
        std::string target;
        std::string reason;
    } cases[] = {
        {dir.file("没有的文件夹/工资表.docx"), "文件夹不存在"},
        {dir.file("同名.docx"), "已有同名的文件夹"},
    };
    for (const auto& c : cases) {
        try {
            office::write_file_atomically(office::u8path(c.target), std::string_view("bytes"));
            ADD_FAILURE() << c.target;
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()), "无法保存文件：" + c.target + "（" + c.reason + "）");
        }
    }
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"同名.docx"});
    EXPECT_TRUE(fs::is_empty(office::u8path(dir.file("同名.docx"))));
}

#ifdef __linux__
// Another run's temporaries stay while it runs, however its memory changes, and go once its
// process id names another process: the tag's start time is the kernel's, not a figure that moves.
TEST(AtomicFile, TemporariesOfALiveRunStayAndThoseOfAnEndedOneGo)
{
    pid_t child = 0;
    char sleep_program[] = "/bin/sleep";
    char seconds[] = "60";
    char* argv[] = {sleep_program, seconds, nullptr};
    ASSERT_EQ(posix_spawn(&child, sleep_program, nullptr, nullptr, argv, nullptr), 0);
    // Field 22 of /proc/<pid>/stat, read here on its own.
    std::ifstream in("/proc/" + std::to_string(child) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int number = 3; number <= 22; ++number)
        fields >> field;
    const std::string tag = std::to_string(child) + "-" + field;
    const std::string reused = std::to_string(child) + "-" + std::to_string(std::stoull(field) + 1);

    TempDir dir;
    for (const std::string& name : {".vandrel-tmp-" + tag + "-1", ".vandrel-tmp-" + reused + "-2",
                                    ".报告.docx.vandrel-tmp-" + tag + "-3", ".报告.docx.vandrel-tmp-" + reused + "-4"})
        fs::create_directory(office::u8path(dir.file(name)));
    static constexpr std::string_view kinds[] = {"vandrel-tmp-"};
    office::remove_dead_temporaries(dir.path(), kinds);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".vandrel-tmp-" + tag + "-1", ".报告.docx.vandrel-tmp-" + tag + "-3"}));

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    office::remove_dead_temporaries(dir.path(), kinds);
    EXPECT_TRUE(entries(dir.path()).empty());
}
#endif

} // namespace
} // namespace vandrel::test
