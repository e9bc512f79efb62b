// Other programs run to their end, or stopped with what they started once their time is up.
#include "office/child_process.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using vandrel::office::run_child;
using vandrel::test::TempDir;

TEST(ChildProcess, ExitStatusAndArgumentsAsGiven)
{
    TempDir dir;
    const std::string out = dir.file("参数.txt");
    // Arguments reach the program as they are: spaces, quotes and UTF-8 untouched.
    const auto r = run_child("/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"; exit 3", out, "a b", "\"引号\"", ""}, 10s);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(vandrel::test::read_file(out), "a b|\"引号\"||");
}

TEST(ChildProcess, StoppedAtItsLimitWithWhatItStarted)
{
    TempDir dir;
    const std::string marker = dir.file("late");
    const auto begun = std::chrono::steady_clock::now();
    // The grandchild would write the marker after the limit, were it not stopped with its parent.
    const auto r = run_child("/bin/sh", {"-c", "(sleep 2; touch \"$0\") & sleep 30", marker}, 300ms);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(std::filesystem::exists(marker));

    std::atomic<bool> stop = true;
    EXPECT_TRUE(run_child("/bin/sh", {"-c", "sleep 30"}, 60s, &stop).timed_out);
}

TEST(ChildProcess, MissingProgramIsNotStarted)
{
    TempDir dir;
    EXPECT_FALSE(run_child(dir.file("没有这个程序"), {}, 1s).started);
}

TEST(ChildProcess, FoundInPathOnlyWhenExecutable)
{
    TempDir dir;
    vandrel::test::write_file(dir.file("tool"), "#!/bin/sh\n");
    vandrel::test::write_file(dir.file("plain"), "");
    ::chmod(dir.file("tool").c_str(), 0755);
    const std::string old = std::getenv("PATH");
    ::setenv("PATH", ("/nonexistent::" + vandrel::office::path_text(dir.path())).c_str(), 1);
    EXPECT_EQ(vandrel::office::find_in_path("tool"), dir.file("tool"));
    EXPECT_EQ(vandrel::office::find_in_path("plain"), "");
    EXPECT_EQ(vandrel::office::find_in_path("sh"), "");
    ::setenv("PATH", old.c_str(), 1);
    EXPECT_NE(vandrel::office::find_in_path("sh"), "");
}

} // namespace
