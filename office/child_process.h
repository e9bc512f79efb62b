#pragma once
// Other programs run from the core (LibreOffice, to make PDFs): started without a shell, their
// output discarded, stopped with everything they started once their time is up.

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace vandrel::office {

// How a run ended.
struct ChildResult {
    // Whether the program could be started at all.
    bool started = false;
    // Whether it was stopped at its time limit (then exit_code means nothing).
    bool timed_out = false;
    // Its exit status; -1 when it ended on a signal.
    int exit_code = -1;
};

// Runs program (a path, UTF-8) with arguments (UTF-8, passed as they are) and waits for it to
// end, at most limit, or until *stop is set: then it is killed together with the processes it
// started.
ChildResult run_child(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds limit, const std::atomic<bool>* stop = nullptr);

// The full path of an executable called name in the folders of PATH (name + ".exe" on
// Windows), or empty when there is none.
std::string find_in_path(const std::string& name);

} // namespace vandrel::office
