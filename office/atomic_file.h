#pragma once
// Every file the program writes is written whole into a temporary file beside its target and
// then renamed over it, so a crash or a failed write never leaves half a document, and an older
// file of that name stays intact when the write fails. A program killed mid-write can leave at
// most the temporary file, named ".<target name>.vandrel-tmp-<hex>" so that it is easy to
// recognise.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace vandrel::office {

// Writes bytes to target, replacing an existing file in one step. Throws Failure naming target
// and the reason; nothing of the new file is then left.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);
// The same for a file made of pieces (written one after another, never joined in memory).
void write_file_atomically(const std::filesystem::path& target, std::span<const std::string_view> pieces);

// The same steps for a library that writes a file by its name: it writes temp_path(), and
// commit() then renames that over the target. Dropped without commit, the temporary file is
// removed.
class AtomicFile {
public:
    explicit AtomicFile(const std::filesystem::path& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The temporary file's name, in the target's folder.
    const std::filesystem::path& temp_path() const { return temp_; }
    // Puts the temporary file in the target's place; throws std::filesystem::filesystem_error.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool committed_ = false;
};

// Makes a new empty folder prefix + random hex digits in parent (the system's temporary folder
// when empty) and returns it. Throws std::filesystem::filesystem_error.
std::filesystem::path make_temp_folder(std::string_view prefix, const std::filesystem::path& parent = {});

// The reason of a failed file operation in the user's terms (Chinese), e.g. for a full disk.
std::string io_error_text(const std::error_code& code);

} // namespace vandrel::office
