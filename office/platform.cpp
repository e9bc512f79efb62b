#include "office/platform.h"

#ifdef _WIN32
#include <cxxabi.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#else
#include <unistd.h>
#endif

namespace vandrel::office {

#ifdef _WIN32
namespace {

// mingw-w64 keeps thread_local objects in emulated TLS, which winpthreads frees at thread exit
// through a thread key of its own; the C++ runtime runs the objects' destructors through another
// key, made when the first one is registered. Keys are served in the order they were made, so a
// runtime key made after the TLS key lets every destructor read freed memory (and crash on it).
// Registering one destructor before any thread_local is touched makes the runtime's key first.
void no_cleanup(void*) {}

struct ThreadExitOrder {
    ThreadExitOrder() { abi::__cxa_thread_atexit(no_cleanup, nullptr, nullptr); }
};

[[maybe_unused]] __attribute__((init_priority(101))) const ThreadExitOrder thread_exit_order;

} // namespace
#endif

std::filesystem::path u8path(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_text(const std::filesystem::path& path)
{
    const std::u8string s = path.generic_u8string();
    return std::string(s.begin(), s.end());
}

std::filesystem::path executable_folder()
{
#ifdef _WIN32
    // Long paths may pass MAX_PATH; the buffer grows until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

bool is_terminal(std::FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

std::vector<std::string> utf8_arguments(int argc, char** argv)
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i) {
        const int length = static_cast<int>(std::wcslen(wide[i]));
        std::string text(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide[i], length, nullptr, 0, nullptr, nullptr)), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], length, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return arguments;
#else
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

void use_utf8_standard_streams()
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
}

} // namespace vandrel::office
