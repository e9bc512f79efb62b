#pragma once
// Every file the program writes is written whole before it gets its name (a temporary file
// beside its target renamed over it, or an unnamed file that is then named), so a crash or a
// failed write never leaves half a document, and an older file of that name stays intact when
// the write fails.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace vandrel::office {

// Writes bytes to target (replacing an existing file): write_pending then commit_pending.
// Throws Failure naming target and the reason; nothing of the new file is then left.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);
// The same for a file made of pieces (written one after another, never joined in memory).
void write_file_atomically(const std::filesystem::path& target, std::span<const std::string_view> pieces);

// A document written in full but not yet under its name: an unnamed file in the target's folder
// where the system has them, so that a program killed meanwhile leaves nothing behind, and a
// temporary file beside the target elsewhere. Dropping it discards the file.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    ~PendingFile();

private:
    friend PendingFile write_pending(const std::filesystem::path& target, std::span<const std::string_view> pieces);
    friend void commit_pending(PendingFile& file, const std::filesystem::path& target);
    void discard() noexcept;
    int handle_ = -1;
    std::filesystem::path temp_;
};

// Writes bytes (or pieces) for target, to be put in place by commit_pending: the two halves of
// write_file_atomically, for writers that finish files ahead and name them later. Both throw
// Failure naming target and the reason; a failed file is discarded.
PendingFile write_pending(const std::filesystem::path& target, std::string_view bytes);
PendingFile write_pending(const std::filesystem::path& target, std::span<const std::string_view> pieces);
// Puts file under target's name, replacing an older file of that name in one step.
void commit_pending(PendingFile& file, const std::filesystem::path& target);

// The reason of a failed file operation in the user's terms (Chinese), e.g. for a full disk.
std::string io_error_text(const std::error_code& code);

} // namespace vandrel::office
