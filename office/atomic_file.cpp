#include "office/atomic_file.h"

#include "office/failure.h"
#include "office/platform.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>

#ifdef _WIN32
#include "office/windows_api.h"
#else
#include <unistd.h>
#endif

namespace vandrel::office {

std::string io_error_text(const std::error_code& code)
{
    const std::error_condition c = code.default_error_condition();
    if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted)
        return "没有写入权限，或文件正被其他程序（如 Word）打开";
    if (c == std::errc::no_space_on_device)
        return "磁盘空间不足";
    if (c == std::errc::file_too_large)
        return "文件超过了系统允许的大小";
    if (c == std::errc::read_only_file_system)
        return "磁盘或文件夹是只读的";
    if (c == std::errc::filename_too_long)
        return "文件名或路径过长";
    if (c == std::errc::is_a_directory)
        return "已有同名的文件夹";
    if (c == std::errc::no_such_file_or_directory || c == std::errc::not_a_directory)
        return "文件夹不存在";
    if (c == std::errc::device_or_resource_busy || c == std::errc::text_file_busy)
        return "文件正被其他程序占用";
    if (c == std::errc::invalid_argument || c == std::errc::illegal_byte_sequence)
        return "文件名中有文件系统不允许的字符";
    return code.message();
}

namespace {

// Hex digits no other call of this process gives and another process is unlikely to.
std::string unique_hex()
{
    static std::atomic<unsigned long long> counter{0};
    static const unsigned long long seed = std::random_device{}();
    const unsigned long long n = seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    char digits[17];
    const auto end = std::to_chars(digits, digits + 16, n, 16).ptr;
    return std::string(digits, end);
}

// When a process started, as a number that stays the same for its life: a process id alone is
// given again once its process ended. 0 where it cannot be had (the id alone then counts).
unsigned long long start_time(unsigned long long pid)
{
#ifdef _WIN32
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return 0;
    FILETIME created, exited, kernel, user;
    const bool known = GetProcessTimes(process, &created, &exited, &kernel, &user) != 0;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    if (!known || !running)
        return 0;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
#else
    // Field 22 of /proc/<pid>/stat, after the name in parentheses (which may hold anything).
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return 0;
    // at stands on the space before field 3; each step moves to the space before the next.
    std::size_t at = name_end + 1;
    for (int field = 3; field < 22 && at != std::string::npos; ++field)
        at = stat.find(' ', at + 1);
    unsigned long long value = 0;
    if (at != std::string::npos)
        std::from_chars(stat.data() + at + 1, stat.data() + stat.size(), value);
    return value;
#endif
}

unsigned long long own_pid()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long long>(getpid());
#endif
}

// "<pid>-<start>" of this process.
const std::string& owner_tag()
{
    static const std::string tag = std::to_string(own_pid()) + "-" + std::to_string(start_time(own_pid()));
    return tag;
}

// Whether the process that tag at text[at] names is running; false as well when no tag is there.
bool owner_alive(std::string_view text, bool& is_tag)
{
    unsigned long long pid = 0, start = 0;
    const char* end = text.data() + text.size();
    const auto first = std::from_chars(text.data(), end, pid);
    is_tag = first.ec == std::errc() && first.ptr != end && *first.ptr == '-' &&
             std::from_chars(first.ptr + 1, end, start).ec == std::errc();
    if (!is_tag)
        return false;
    if (pid == own_pid())
        return true;
#ifndef _WIN32
    if (!std::filesystem::exists("/proc/self/stat"))
        return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
    const unsigned long long now = start_time(pid);
    return now != 0 && now == start;
}

std::mutex registry_mutex;
// Folder -> its TemporaryFolder's path.
std::map<std::filesystem::path, std::filesystem::path>& registry()
{
    static std::map<std::filesystem::path, std::filesystem::path> folders;
    return folders;
}

// The folder as the parent of a file in it names it: "/x/" and "/x" alike, "" for the current one.
std::filesystem::path folder_key(const std::filesystem::path& folder)
{
    std::error_code ec;
    return std::filesystem::absolute(folder / "x", ec).parent_path().lexically_normal();
}

// A fresh temporary name for target: in its folder's TemporaryFolder when one lives, otherwise
// ".<target name>.vandrel-tmp-<pid>-<start>-<hex>" beside it.
std::filesystem::path temp_path_beside(const std::filesystem::path& target)
{
    const std::string digits = unique_hex();
    if (const std::filesystem::path hidden = temporary_folder_of(target.parent_path()); !hidden.empty())
        return hidden / std::filesystem::path(digits);
    // The name is cut so that the temporary name still fits where the target's own name fits
    // (255 bytes on most file systems); the cut never splits a UTF-8 sequence.
    std::u8string base = target.filename().u8string();
    if (base.size() > 200) {
        std::size_t cut = 200;
        while (cut > 0 && (base[cut] & 0xC0) == 0x80)
            --cut;
        base.resize(cut);
    }
    std::u8string name = u8".";
    name += base;
    name += u8".vandrel-tmp-";
    for (const char c : owner_tag() + "-" + digits)
        name.push_back(static_cast<char8_t>(c));
    return target.parent_path() / std::filesystem::path(name);
}

std::error_code last_error(std::errc fallback)
{
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(fallback);
}

#ifdef _WIN32
// A Windows error as the condition io_error_text knows it by; others keep the system's own text.
std::error_code windows_error(DWORD code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::make_error_code(std::errc::filename_too_long);
    case ERROR_INVALID_NAME:
        return std::make_error_code(std::errc::invalid_argument);
    default:
        return std::error_code(static_cast<int>(code), std::system_category());
    }
}
#endif

} // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target) : target_(target), temp_(temp_path_beside(target))
{
}

AtomicFile::~AtomicFile()
{
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temp_, ignored);
    }
}

void AtomicFile::commit()
{
#ifdef _WIN32
    // MoveFileExW replaces an existing file in one step. Called here rather than through
    // std::filesystem::rename, which reports every failure but a denied access as an I/O error:
    // a full disk, a missing folder or a path too long would not be told apart.
    if (!MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw std::filesystem::filesystem_error("rename", temp_, target_, windows_error(GetLastError()));
#else
    // rename replaces an existing file in one step.
    std::filesystem::rename(temp_, target_);
#endif
    committed_ = true;
}

namespace {

[[noreturn]] void save_failed(const std::filesystem::path& target, const std::error_code& code)
{
    throw Failure("无法保存文件：" + path_text(target) + "（" + io_error_text(code) + "）");
}

} // namespace

StagedFile::StagedFile() = default;
StagedFile::StagedFile(StagedFile&&) noexcept = default;
StagedFile& StagedFile::operator=(StagedFile&&) noexcept = default;
StagedFile::~StagedFile() = default;

StagedFile::StagedFile(const std::filesystem::path& target, std::span<const std::string_view> pieces)
    : file_(std::make_unique<AtomicFile>(target))
{
    errno = 0;
    std::ofstream out(file_->temp_path(), std::ios::binary | std::ios::trunc);
    if (!out)
        save_failed(target, last_error(std::errc::permission_denied));
    errno = 0;
    for (const std::string_view piece : pieces)
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    out.flush();
    if (!out)
        save_failed(target, last_error(std::errc::io_error));
    out.close();
    if (!out)
        save_failed(target, last_error(std::errc::io_error));
}

void StagedFile::commit()
{
    try {
        file_->commit();
    } catch (const std::filesystem::filesystem_error& e) {
        save_failed(file_->target(), e.code());
    }
}

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes)
{
    write_file_atomically(target, std::span<const std::string_view>(&bytes, 1));
}

void write_file_atomically(const std::filesystem::path& target, std::span<const std::string_view> pieces)
{
    StagedFile(target, pieces).commit();
}

TemporaryFolder::TemporaryFolder(const std::filesystem::path& folder)
    : folder_(folder_key(folder)), path_(folder_ / u8path(".vandrel-tmp-" + owner_tag()))
{
    std::filesystem::create_directory(path_);
    const std::lock_guard lock(registry_mutex);
    registry()[folder_] = path_;
}

TemporaryFolder::~TemporaryFolder()
{
    {
        const std::lock_guard lock(registry_mutex);
        registry().erase(folder_);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path temporary_folder_of(const std::filesystem::path& folder)
{
    const std::lock_guard lock(registry_mutex);
    const auto found = registry().find(folder_key(folder));
    return found == registry().end() ? std::filesystem::path() : found->second;
}

void remove_dead_temporaries(const std::filesystem::path& folder, std::span<const std::string_view> kinds,
                             const std::function<void(const std::filesystem::path&)>& rescue)
{
    std::error_code error;
    std::vector<std::filesystem::path> dead;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = path_text(it->path().filename());
        for (const std::string_view kind : kinds) {
            // Only names this program makes: ".vandrel-tmp-…", ".<name>.vandrel-tmp-…", "vandrel-pdf-…".
            const auto at = name.find(kind);
            if (at == std::string::npos || !(at == 0 || name[0] == '.'))
                continue;
            bool is_tag = false;
            if (!owner_alive(std::string_view(name).substr(at + kind.size()), is_tag) && is_tag)
                dead.push_back(it->path());
            break;
        }
    }
    for (const std::filesystem::path& path : dead) {
        std::error_code ignored;
        if (rescue && std::filesystem::is_directory(path, ignored))
            rescue(path);
        std::filesystem::remove_all(path, ignored);
    }
}

std::filesystem::path make_temp_folder(std::string_view prefix, const std::filesystem::path& parent)
{
    for (;;) {
        const std::filesystem::path folder = (parent.empty() ? std::filesystem::temp_directory_path() : parent) /
                                             u8path(std::string(prefix) + owner_tag() + "-" + unique_hex());
        // False when the name is taken: then the next one.
        if (std::filesystem::create_directory(folder))
            return folder;
    }
}

} // namespace vandrel::office
