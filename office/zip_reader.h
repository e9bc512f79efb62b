#pragma once

#include <atomic>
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
    // Every read also counts against the package's total budget, and a part that inflates far
    // beyond what deflate can reach is refused as soon as it does.
    std::string read(std::string_view name, std::size_t limit = default_limit) const;
    // A part that is parsed whole into an XML tree: at most tree_part_limit bytes and
    // tree_item_limit elements and attributes, so that its tree fits in memory too (a tree
    // node takes some 64 bytes, more than ten times the "<a/>" that makes it).
    std::string read_tree_part(std::string_view name) const;

    const std::string& path() const { return path_; }
    zip* handle() const { return archive_; }

    // No real document or workbook part comes near this once inflated.
    static constexpr std::size_t default_limit = std::size_t{512} << 20;
    // All parts read from one package together.
    static constexpr std::size_t total_limit = std::size_t{1} << 30;
    // Deflate cannot inflate beyond about 1032 times; a part's first megabyte is never refused.
    static constexpr std::size_t max_ratio = 1100;
    static constexpr std::size_t ratio_allowance = std::size_t{1} << 20;
    // Tens of thousands of pages of real document stay well below these.
    static constexpr std::size_t tree_part_limit = std::size_t{64} << 20;
    static constexpr std::size_t tree_item_limit = 8'000'000;

private:
    std::string path_;
    zip* archive_ = nullptr;
    // Inflated bytes read so far, against total_limit.
    mutable std::atomic<std::size_t> inflated_{0};
};

} // namespace vandrel::office
