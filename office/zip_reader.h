#pragma once
// The one place the zip library is called: packages are opened, listed and read here, either
// inflated or as their entries are stored.

#include "office/zip_entry.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;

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
    // The number of entries.
    std::size_t count() const;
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
    // Entry index as it is stored, never inflated, to be written unchanged into another package.
    ZipEntry stored(std::size_t index) const;
    // When entry index was last changed, as the package says; 0 when it does not say.
    std::time_t modified(std::size_t index) const;
    // The size the entry declares once inflated, as far as its compressed size makes that
    // believable and never beyond default_limit; 0 when it declares none.
    std::size_t believable_size(std::string_view name) const;

    // An entry inflated a block at a time, for parts too large to hold whole. Only limit()
    // bounds it: it does not count against the package's total budget.
    class Stream {
    public:
        // Opens entry name, which must exist.
        Stream(const ZipReader& package, std::string_view name);
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        // Inflates up to size bytes into out; 0 at the end of the entry (where the CRC is checked).
        std::size_t read(char* out, std::size_t size);
        // The inflated size the entry declares, or 0 when it declares none.
        std::uint64_t declared_size() const { return declared_; }

    private:
        const ZipReader& package_;
        std::string name_;
        zip_file* file_ = nullptr;
        std::uint64_t declared_ = 0;
    };

    const std::string& path() const { return path_; }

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

// name with each slash turned into a backslash (xl\workbook.xml): how programs that take zip
// entry names for Windows paths write them, so that no part is found under its own name.
std::string windows_name(std::string_view name);

// Whether the file at path (UTF-8) is an OLE compound file: an old binary Word or Excel file, or
// an Office file protected by a password, which the zip layer would only call "not a zip".
bool is_compound_file(const std::string& path);

} // namespace vandrel::office
