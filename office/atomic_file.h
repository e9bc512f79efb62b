#pragma once
// Every file the program writes is written whole into a temporary file in its target's folder
// and then renamed over it, so a crash or a failed write never leaves half a document, and an
// older file of that name stays intact when the write fails. Every temporary name holds its
// owner's process id and start time ("vandrel-tmp-<pid>-<start>"), so that a later run can tell
// what a killed one left behind and remove it.

#include <filesystem>
#include <functional>
#include <memory>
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
    const std::filesystem::path& target() const { return target_; }
    // Puts the temporary file in the target's place; throws std::filesystem::filesystem_error.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool committed_ = false;
};

// The same in two steps: the file is written whole to its temporary when made and put in its
// target's place by commit(), later and perhaps on another thread, so that files written ahead
// appear one after another in the order they are committed. Dropped without commit, the
// temporary is removed. Both steps throw Failure as write_file_atomically does.
class StagedFile {
public:
    StagedFile();
    StagedFile(const std::filesystem::path& target, std::span<const std::string_view> pieces);
    StagedFile(StagedFile&&) noexcept;
    StagedFile& operator=(StagedFile&&) noexcept;
    ~StagedFile();

    void commit();

private:
    std::unique_ptr<AtomicFile> file_;
};

// While it lives, the temporary files of files written into folder go to a hidden folder of its
// own there, ".vandrel-tmp-<pid>-<start>": the rename from it still puts each file in place on
// the same file system, and the folder's own listing, which may hold thousands of documents, is
// searched and changed once per file instead of three times. Removed, with what it holds, when
// dropped. Throws std::filesystem::filesystem_error when it cannot be made.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::filesystem::path& folder);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

// The hidden folder of the TemporaryFolder that lives for folder, or empty when none does.
std::filesystem::path temporary_folder_of(const std::filesystem::path& folder);

// Removes from folder what runs of this program that no longer run left there: temporary files
// and folders whose names hold kind ("vandrel-tmp-", "vandrel-pdf-") and the process id and start
// time of a dead process. A folder is first handed to rescue, which may move out what is whole.
void remove_dead_temporaries(const std::filesystem::path& folder, std::span<const std::string_view> kinds,
                             const std::function<void(const std::filesystem::path&)>& rescue = {});

// Makes a new empty folder prefix + "<pid>-<start>-" + hex digits in parent (the system's
// temporary folder when empty) and returns it. Throws std::filesystem::filesystem_error.
std::filesystem::path make_temp_folder(std::string_view prefix, const std::filesystem::path& parent = {});

// The reason of a failed file operation in the user's terms (Chinese), e.g. for a full disk.
std::string io_error_text(const std::error_code& code);

} // namespace vandrel::office
