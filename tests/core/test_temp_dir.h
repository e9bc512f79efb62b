#pragma once
// A fresh folder for one test, removed again with everything in it (made writable first, so a
// test that took permissions away still cleans up).

#include "office/platform.h"

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace vandrel::test {

class TempDir {
public:
    TempDir()
    {
        static std::atomic<int> counter{0};
        const auto tag = std::to_string(std::random_device{}()) + "-" + std::to_string(counter++);
        path_ = std::filesystem::temp_directory_path() / ("vandrel-test-" + tag);
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A UTF-8 path text for name inside the folder, with "/" separators.
    std::string file(std::string_view name) const { return office::path_text(path_ / office::u8path(name)); }

    // Copies tests/data/name here (as the name given, or its own) and returns the copy; the
    // checked-in file is never touched.
    std::string fixture(std::string_view name, std::string_view as = {}) const
    {
        const std::string target = file(as.empty() ? name : as);
        std::filesystem::copy_file(std::filesystem::path(VANDREL_TEST_DATA) / office::u8path(name),
                                   office::u8path(target), std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(office::u8path(target),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        return target;
    }

private:
    std::filesystem::path path_;
};

} // namespace vandrel::test
