#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace vandrel::office {

// A zip package opened read-only for the duration of one operation. Errors are Failure with
// a message that names the file and the part.
class ZipReader {
public:
    // Opens the package at path (UTF-8).
    explicit ZipReader(const std::string& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Whether the package holds an entry of that exact name.
    bool has(std::string_view name) const;
    // The entry's index, or -1.
    long long index_of(std::string_view name) const;
    // All entry names in central-directory order.
    std::vector<std::string> names() const;
    // The whole inflated content of an entry; fails when it is missing, corrupt, or larger
    // than limit bytes once inflated (a package can claim any size, so this is checked while
    // reading).
    std::string read(std::string_view name, std::size_t limit = default_limit) const;

    const std::string& path() const { return path_; }
    zip* handle() const { return archive_; }

    // No real document or workbook part comes near this once inflated.
    static constexpr std::size_t default_limit = std::size_t{512} << 20;

private:
    std::string path_;
    zip* archive_ = nullptr;
};

} // namespace vandrel::office
