#include "office/platform.h"

#ifdef _WIN32
#include <cxxabi.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <string_view>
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

#ifdef _WIN32
namespace {

// From this many UTF-16 units on, a path takes the "\\?\" form, which the file calls take up to
// the file system's limit: without it they stop at MAX_PATH (260, and 248 for a folder to be
// made) wherever the system does not allow long paths.
constexpr std::size_t long_path_units = 248;
constexpr std::wstring_view verbatim = L"\\\\?\\";
constexpr std::wstring_view verbatim_unc = L"\\\\?\\UNC\\";

std::filesystem::path long_path_form(std::filesystem::path path)
{
    const std::wstring& native = path.native();
    if (native.starts_with(L"\\\\?\\") || native.starts_with(L"\\\\.\\") ||
        (native.size() < long_path_units && path.is_absolute()))
        return path;
    // A relative path is long when the folder it is taken from makes it so.
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    if (error || whole.native().size() < long_path_units)
        return path;
    // The "\\?\" form is passed on as it stands: only "\" separates, no "." or ".." steps.
    const std::wstring text = whole.lexically_normal().make_preferred().native();
    if (text.starts_with(L"\\\\"))
        return std::filesystem::path(std::wstring(verbatim_unc) + text.substr(2));
    return std::filesystem::path(std::wstring(verbatim) + text);
}

std::string utf8_of(std::wstring_view wide)
{
    const int units = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, text.data(), bytes, nullptr, nullptr);
    return text;
}

} // namespace
#endif

std::filesystem::path u8path(std::string_view utf8)
{
    std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
#ifdef _WIN32
    path = long_path_form(std::move(path));
#endif
    return path;
}

std::string path_text(const std::filesystem::path& path)
{
#ifdef _WIN32
    // Shown as the user would write it, without the "\\?\" that u8path may have added.
    const std::wstring& native = path.native();
    if (native.starts_with(verbatim_unc))
        return path_text(std::filesystem::path(L"\\\\" + native.substr(verbatim_unc.size())));
    if (native.starts_with(verbatim))
        return path_text(std::filesystem::path(native.substr(verbatim.size())));
#endif
    const std::u8string s = path.generic_u8string();
    return std::string(s.begin(), s.end());
}

std::string system_path_text(std::string_view utf8)
{
#ifdef _WIN32
    return utf8_of(u8path(utf8).native());
#else
    return std::string(utf8);
#endif
}

std::string name_as_file_system_compares(std::string_view utf8)
{
#ifdef _WIN32
    if (utf8.empty())
        return {};
    const int in = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, nullptr, 0);
    if (units <= 0)
        return std::string(utf8);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, wide.data(), units);
    // The invariant locale's simple mapping, one unit for one: the file system's rule, not a
    // language's (no Turkish dotless i, no "ß" to "SS").
    std::wstring upper(wide.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), units, upper.data(), units, nullptr,
                      nullptr, 0) != units)
        return std::string(utf8);
    return utf8_of(upper);
#else
    return std::string(utf8);
#endif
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
