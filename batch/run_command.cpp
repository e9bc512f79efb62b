/*
 * Turns any exception that ends a command into Chinese text and reports it both on standard error
 * and in the pane. The command's caller gets false and never sees the exception.
 */
#include "batch/run_command.h"

#include "batch/errors.h"
#include "batch/show_info.h"

#include <filesystem>
#include <iostream>
#include <new>

namespace vandrel {

std::string describe_failure(const std::exception& e)
{
    // A Failure's message is shown as it is; only the other kinds get a prefix or a fixed text.
    if (dynamic_cast<const Failure*>(&e))
        return e.what();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "内存不足，无法完成操作";
    if (auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e))
        return "文件操作失败：" + fe->path1().string() + "（" + fe->code().message() + "）";
    return std::string("内部错误：") + e.what();
}

bool run_command(Log& log, const std::function<void()>& command, std::string_view stderr_prefix)
{
    try {
        command();
        return true;
    } catch (const UiClosed&) {
        // Nothing can be shown any more; the command just ends.
        std::cerr << stderr_prefix << "the window was closed while a command was running\n";
        return false;
    } catch (const std::exception& e) {
        const std::string text = describe_failure(e);
        std::cerr << stderr_prefix << text << std::endl;
        // Reporting to the pane can itself throw. That is swallowed, so false is still returned
        // and nothing leaves run_command.
        try {
            show_info(log, "运行出错：" + text);
        } catch (...) {
            // The window went away while reporting; standard error has it.
        }
        return false;
    } catch (...) {
        std::cerr << stderr_prefix << "unknown failure" << std::endl;
        try {
            show_info(log, "运行出错：未知错误");
        } catch (...) {
        }
        return false;
    }
}

} // namespace vandrel
