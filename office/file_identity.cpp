/*
 * Tells which file a path reaches, whatever name reaches it, as a pair of numbers: the volume
 * serial and 64-bit file index on Windows, and the device and inode from stat elsewhere. A path
 * that cannot be opened or asked gives none.
 */
#include "office/file_identity.h"

#ifdef _WIN32
#include "office/windows_api.h"
#else
#include <sys/stat.h>
#endif

namespace vandrel::office {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path)
{
#ifdef _WIN32
    // No access asked for: the identity of a file another program holds open can still be read.
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    // The handle is closed before the result is checked, so it is let go on both outcomes.
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#endif
}

} // namespace vandrel::office
