#pragma once

#include "batch/log.h"

#include <functional>
#include <string>
#include <string_view>

namespace vandrel {

// The Chinese text of any failure that can end a command.
std::string describe_failure(const std::exception& e);

// Runs one command to its end. A failure is caught here, because an exception leaving a
// thread would end the whole process: its description goes to standard error (prefixed with
// stderr_prefix) and, since a window program's standard error is invisible to its user, the
// pane gets one line "运行出错：" and the description. Returns false when the command failed.
bool run_command(Log& log, const std::function<void()>& command, std::string_view stderr_prefix = "");

} // namespace vandrel
