/*
 * Checks how text reaches the log's pane. show_info writes "#", the text or a decimal number, and
 * then one line feed. run_command turns a thrown Failure into a shown error line and a false
 * result. RecordingUi keeps every appended piece in pane and drops diagnostics, so each
 * expectation compares the whole pane.
 */
#include "batch/run_command.h"
#include "batch/show_info.h"
#include "batch/errors.h"

#include <gtest/gtest.h>

namespace {

struct RecordingUi : vandrel::Log {
    std::string pane;
    void append(std::string_view text) override { pane.append(text); }
    void diagnostic(std::string_view) override {}
};

TEST(ShowInfo, PrefixesOnlyTheFirstLineAndEndsWithLineFeed)
{
    struct Case {
        std::string info;
        std::string pane;
    } cases[] = {
        {"abc", "#abc\n"},
        {"\n说明\n", "#\n说明\n\n"},
        {"a\nb", "#a\nb\n"},
        {"", "#\n"},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        vandrel::show_info(ui, c.info);
        EXPECT_EQ(ui.pane, c.pane) << c.info;
    }
}

TEST(ShowInfo, NumbersInDecimal)
{
    RecordingUi ui;
    vandrel::show_info(ui, 42);
    vandrel::show_info(ui, -7L);
    EXPECT_EQ(ui.pane, "#42\n#-7\n");
}

TEST(RunCommand, FailureIsShownAndReported)
{
    RecordingUi ui;
    const bool ok = vandrel::run_command(ui, [&] {
        vandrel::show_info(ui, "before");
        throw vandrel::Failure("模板文件无法打开");
    });
    EXPECT_FALSE(ok);
    // Output shown before the throw stays, and the error line follows it.
    EXPECT_EQ(ui.pane, "#before\n#运行出错：模板文件无法打开\n");
}

} // namespace
