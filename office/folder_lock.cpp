#include "office/folder_lock.h"

#ifdef _WIN32
#include "office/windows_api.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vandrel::office {

#ifdef _WIN32

namespace {

// One byte far beyond any real end of file: a lock there keeps no one from reading or writing
// the file's content, and LockFileEx locks ranges, not files.
OVERLAPPED lock_place()
{
    OVERLAPPED place{};
    place.Offset = 0;
    place.OffsetHigh = 0x7fff0000;
    return place;
}

} // namespace

FolderLock::FolderLock(const std::filesystem::path& file, const std::function<void()>& waiting)
{
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    OVERLAPPED place = lock_place();
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
        if (GetLastError() != ERROR_LOCK_VIOLATION) {
            CloseHandle(handle);
            return;
        }
        try {
            waiting();
        } catch (...) {
            CloseHandle(handle);
            throw;
        }
        place = lock_place();
        if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place)) {
            CloseHandle(handle);
            return;
        }
    }
    handle_ = handle;
}

FolderLock::~FolderLock()
{
    if (!handle_)
        return;
    OVERLAPPED place = lock_place();
    UnlockFileEx(handle_, 0, 1, 0, &place);
    CloseHandle(handle_);
}

#else

FolderLock::FolderLock(const std::filesystem::path& file, const std::function<void()>& waiting)
{
    // Not blocking: a FIFO would wait here for a writer. Not inherited: a LibreOffice still
    // running would hold the lock after the batch.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    int locked = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        locked = flock(fd, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK) {
            try {
                waiting();
            } catch (...) {
                close(fd);
                throw;
            }
            while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
        }
    }
    if (locked != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
}

FolderLock::~FolderLock()
{
    // Closing the last descriptor of the open file lets the lock go.
    if (fd_ >= 0)
        close(fd_);
}

#endif

} // namespace vandrel::office
