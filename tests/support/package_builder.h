#pragma once
// Small zip packages for the tests and the fuzzers, made of parts given as texts: written with
// the program's own zip writer, the one every saved document goes through. Errors are Failure.

#include "office/atomic_file.h"
#include "office/platform.h"
#include "office/zip_writer.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::test {

// Part names and contents, in the order they are packed.
using Parts = std::vector<std::pair<std::string, std::string>>;

// The entry of one part, deflated at level (1 to 12) or, at level 0, stored as it is. The
// writer only deflates, so a stored entry takes its checksum and size from a deflated one.
inline office::ZipEntry package_entry(std::string_view name, std::string_view content, int level = 6)
{
    office::ZipEntry entry = office::deflated_entry(name, content, level == 0 ? 1 : level, 0);
    if (level == 0) {
        entry.method = 0;
        entry.data.assign(content);
    }
    // A huge part's buffer was sized for the worst case.
    entry.data.shrink_to_fit();
    return entry;
}

// Writes entries to path as a package, in their order.
inline void write_entries(const std::string& path, const std::vector<office::ZipEntry>& entries)
{
    office::ZipWriter writer;
    for (const office::ZipEntry& entry : entries)
        writer.add(entry);
    office::write_file_atomically(office::u8path(path), writer.finish());
}

// Writes parts (pairs of name and content, such as Parts or a map) to path as a package, each
// deflated at level (0 stores them).
template <typename PartList>
void write_package(const std::string& path, const PartList& parts, int level = 6)
{
    std::vector<office::ZipEntry> entries;
    for (const auto& [name, content] : parts)
        entries.push_back(package_entry(name, content, level));
    write_entries(path, entries);
}

} // namespace vandrel::test
