#pragma once
// One batch at a time writes beside a template, across processes (two windows, a window and
// vandrel-batch): an advisory lock held on the template itself, so that every name of the file
// shares it, no reader is ever kept out, and nothing is left in the folder when it ends (a
// lock file of our own would stay there after a kill).

#include <filesystem>
#include <functional>

namespace vandrel::office {

class FolderLock {
public:
    // Takes the lock on file, waiting while another process holds it; waiting() is called once
    // before such a wait. Holds nothing when file cannot be opened or locked (a folder that
    // takes no locks): the batch then runs as it would alone, and the file's own reading says
    // what is wrong with it.
    FolderLock(const std::filesystem::path& file, const std::function<void()>& waiting);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

} // namespace vandrel::office
