#pragma once
// Which file a path leads to, whatever name it is reached by (a symbolic link, a hard link, a
// folder reached two ways): the device and inode, or the volume and file ID on Windows.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vandrel::office {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The file path leads to (links followed); none when there is none or it cannot be asked.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

} // namespace vandrel::office
