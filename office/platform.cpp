#include "office/platform.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <system_error>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#endif

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>
#endif

namespace vandrel::office {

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
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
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

bool use_large_memory_pages()
{
#if defined(__linux__) && defined(__GLIBC__)
    constexpr std::size_t large_page = std::size_t{2} << 20;
    constexpr std::size_t probe_size = std::size_t{256} << 10;
    // One heap for all threads: a thread's own heap grows a few pages at a time, too little
    // for a large page ever to fit.
    mallopt(M_ARENA_MAX, 1);
    // Blocks up to 32 MB come from the heap too, not from mappings of their own whose pages
    // are fresh (and faulted in) every time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // The heap grows 64 MB at a time (address space: pages are backed as they are touched) and
    // gives memory back once more than 128 MB of it are free.
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // A block larger than any free one comes from the top of the heap, and makes it grow.
    // (volatile: the compiler may drop a malloc whose block is only freed.)
    void* volatile probe = std::malloc(probe_size);
    if (!probe)
        return false;
    const auto top = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Not from the program break (another allocator, as under a sanitizer): nothing to advise.
    if (top >= end || end - top > (std::uintptr_t{1} << 30))
        return false;
    // malloc wrote a header after the probe: from the next whole large page on, no page of the
    // heap has been touched, and only untouched ones can still become large.
    const std::uintptr_t first = (top + probe_size + 4096 + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t last = end & ~(large_page - 1);
    if (last <= first || madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0)
        return false;
    // Take the part below the first large page (its pages stay untouched but one), so that the
    // blocks asked for from now on begin there.
    static void* const below = std::malloc(first - top - 64);
    return below != nullptr;
#else
    return false;
#endif
}

std::filesystem::path temp_path_beside(const std::filesystem::path& target)
{
    static std::atomic<unsigned long long> counter{0};
    static const unsigned long long seed = std::random_device{}();
    const unsigned long long n = seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    char digits[17];
    const auto end = std::to_chars(digits, digits + 16, n, 16).ptr;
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
    for (const char* p = digits; p != end; ++p)
        name.push_back(static_cast<char8_t>(*p));
    return target.parent_path() / std::filesystem::path(name);
}

void atomic_replace(const std::filesystem::path& source, const std::filesystem::path& target)
{
    // std::filesystem::rename replaces an existing file atomically on POSIX and uses
    // MoveFileEx with MOVEFILE_REPLACE_EXISTING on Windows.
    std::filesystem::rename(source, target);
}

#if defined(__linux__) && defined(O_TMPFILE)

namespace {

// The name is given through /proc (linkat with AT_EMPTY_PATH needs a privilege).
bool proc_fd_links()
{
    static const bool available = std::filesystem::is_directory("/proc/self/fd");
    return available;
}

} // namespace

int unnamed_file_open(const std::filesystem::path& folder)
{
    if (!proc_fd_links())
        return -1;
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    return ::open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool file_write_all(int handle, std::span<const std::string_view> pieces, std::error_code& code)
{
    // One gathered write for many pieces; a short write resumes where it stopped.
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (const std::string_view piece : pieces)
        if (!piece.empty())
            left.push_back({const_cast<char*>(piece.data()), piece.size()});
    std::size_t first = 0;
    while (first < left.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        ssize_t n = ::writev(handle, left.data() + first, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            code = std::error_code(errno, std::generic_category());
            return false;
        }
        while (n > 0) {
            iovec& v = left[first];
            const std::size_t taken = std::min(static_cast<std::size_t>(n), v.iov_len);
            v.iov_base = static_cast<char*>(v.iov_base) + taken;
            v.iov_len -= taken;
            n -= static_cast<ssize_t>(taken);
            if (v.iov_len == 0)
                ++first;
        }
    }
    return true;
}

bool unnamed_file_link(int handle, const std::filesystem::path& target, std::error_code& code)
{
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", handle);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    code = std::error_code(errno, std::generic_category());
    return false;
}

void file_close(int handle)
{
    ::close(handle);
}

#else

int unnamed_file_open(const std::filesystem::path&)
{
    return -1;
}

bool file_write_all(int, std::span<const std::string_view>, std::error_code& code)
{
    code = std::make_error_code(std::errc::not_supported);
    return false;
}

bool unnamed_file_link(int, const std::filesystem::path&, std::error_code& code)
{
    code = std::make_error_code(std::errc::not_supported);
    return false;
}

void file_close(int) {}

#endif

} // namespace vandrel::office
