#pragma once
// A small file system of its own (a tmpfs), for a disk that fills up or a folder on another file
// system than the temporary folder. Only root can mount one: a test asks mounted() and skips
// where it cannot.

#include "test_temp_dir.h"

#include <sys/mount.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace vandrel::test {

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return folder_.path(); }
    std::string file(std::string_view name) const { return folder_.file(name); }

private:
    TempDir folder_;
    bool mounted_ = false;
};

} // namespace vandrel::test
