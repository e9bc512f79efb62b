#pragma once

#include <functional>

namespace vandrel {

class Action;

// The window program: creates the main window, constructs Action on it and runs the event loop
// until the window is destroyed; then ends the process at once with the loop's status, without
// waiting for command threads. started, when given, runs once the window is shown.
[[noreturn]] void run_window(int& argc, char** argv, const std::function<void(Action&)>& started = {});

} // namespace vandrel
