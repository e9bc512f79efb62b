#include "office/child_process.h"

#include "office/platform.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace vandrel::office {

namespace {

#ifdef _WIN32
std::wstring wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// One argument as the C runtime of the started program splits its command line back.
void append_quoted(std::wstring& line, const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}
#else
// Stops the group of a program when this process dies, however it dies: LibreOffice's soffice
// is a script that starts oosplash, which starts soffice.bin, so a signal asked for the direct
// child on its parent's death (PR_SET_PDEATHSIG) would not reach the one that does the work. A
// shell leads a group of its own and waits for the end of a pipe that only this process holds
// open; the kernel closes it when this process ends, and the shell then kills its group, which
// the program has joined. A normal end kills the group from here (the shell with it).
class Guardian {
public:
    Guardian()
    {
        int pipe_ends[2];
        if (pipe2(pipe_ends, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t files;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, pipe_ends[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        char shell[] = "/bin/sh";
        char option[] = "-c";
        // "read" returns at the end of the pipe, as nothing is ever written to it.
        char script[] = "read line; kill -9 0";
        char* argv[] = {shell, option, script, nullptr};
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, shell, &files, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        close(pipe_ends[0]);
        if (failed != 0) {
            close(pipe_ends[1]);
            return;
        }
        pid_ = pid;
        alive_ = pipe_ends[1];
    }
    ~Guardian()
    {
        if (pid_ == 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        close(alive_);
    }
    Guardian(const Guardian&) = delete;
    Guardian& operator=(const Guardian&) = delete;

    // The group the program is to join; 0 when there is no guardian (a group of its own).
    pid_t group() const { return pid_; }

private:
    pid_t pid_ = 0;
    int alive_ = -1;
};
#endif

} // namespace

ChildResult run_child(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds limit, const std::atomic<bool>* stop)
{
    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto stopped = [&] {
        return std::chrono::steady_clock::now() >= deadline || (stop && stop->load());
    };
#ifdef _WIN32
    std::wstring line;
    append_quoted(line, wide(program));
    for (const std::string& arg : arguments) {
        line += L' ';
        append_quoted(line, wide(arg));
    }
    // A job holds the program and whatever it starts, so that all of them can be stopped.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return result;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION kill_on_close{};
    kill_on_close.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &kill_on_close, sizeof kill_on_close);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::wstring application = wide(program);
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &process)) {
        CloseHandle(job);
        return result;
    }
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    result.started = true;
    bool ended = false;
    while (!(ended = WaitForSingleObject(process.hProcess, 20) != WAIT_TIMEOUT) && !stopped()) {
    }
    if (!ended) {
        result.timed_out = true;
        TerminateJobObject(job, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exit_code = static_cast<int>(code);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(job);
#else
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    // The program joins the guardian's group (or, without one, a group of its own): a wrapper
    // script's children are stopped with it.
    const Guardian guardian;
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, guardian.group());
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return result;
    result.started = true;
    const pid_t group = guardian.group() != 0 ? guardian.group() : pid;

    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (stopped()) {
            result.timed_out = true;
            kill(-group, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!result.timed_out && WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    // What the program left running in its group goes with it (the guardian too).
    kill(-group, SIGKILL);
#endif
    return result;
}

std::string find_in_path(const std::string& name)
{
#ifdef _WIN32
    // The wide environment: PATH may name folders outside the ANSI code page.
    const wchar_t* path = _wgetenv(L"PATH");
    const wchar_t separator = L';';
    const std::filesystem::path file = u8path(name + ".exe");
#else
    const char* path = std::getenv("PATH");
    const char separator = ':';
    const std::filesystem::path file = u8path(name);
#endif
    if (!path)
        return {};
    const std::filesystem::path::string_type folders = path;
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(separator, start);
        if (end == folders.npos)
            end = folders.size();
        if (end > start) {
            const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / file;
            std::error_code ec;
#ifdef _WIN32
            if (std::filesystem::is_regular_file(candidate, ec))
                return path_text(candidate);
#else
            if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
                return path_text(candidate);
#endif
        }
        start = end + 1;
    }
    return {};
}

} // namespace vandrel::office
