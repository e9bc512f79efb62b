#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vandrel::office {

// One entry of a package as it is stored: its compressed bytes and what the central directory
// says of it. Read once from a template, it can be written into any number of packages.
struct ZipEntry {
    // The name's bytes as the package stores them.
    std::string name;
    // The stored (compressed) bytes.
    std::string data;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint16_t method = 0;
    // General purpose flags: only the UTF-8 name flag is kept.
    std::uint16_t flags = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint8_t host_system = 0;
    std::uint32_t external_attributes = 0;

    // Compression methods and host systems, as the zip format numbers them.
    static constexpr std::uint16_t stored_method = 0;
    static constexpr std::uint16_t deflated_method = 8;
    static constexpr std::uint8_t dos_host = 0;
    static constexpr std::uint8_t unix_host = 3;

    // Sets the name, with the flag that says it is UTF-8 when it has bytes beyond ASCII.
    void set_name(std::string_view text);
    // Sets the date and time from mtime, in local time as zip tools read it (1980-01-01 for
    // anything earlier).
    void set_modified(std::time_t mtime);
    // Makes this an entry written here anew: called name_text, deflated, dated mtime, a file
    // of the Unix host readable by all, as the packages other tools write. Its data, CRC and
    // size are the caller's.
    void set_new_deflated(std::string_view name_text, std::time_t mtime);
};

// The records a package is made of, written the one way every writer here writes them: no
// extra fields, no comments, no zip64, so each offset, size and count must fit its field.

// The largest offset or size the records hold: a value at or beyond it does not fit.
inline constexpr std::uint64_t zip32_limit = 0xFFFFFFFFu;
// Where a local header holds the CRC and the two sizes, for writing them over once they are
// known.
inline constexpr std::size_t local_header_crc_at = 14;

// Whether an entry of these sizes and name, placed at offset after entries_before others, fits
// the records.
bool fits_zip32(std::uint64_t offset, std::uint64_t compressed, std::uint64_t size, std::size_t name_size,
                std::size_t entries_before);
// Appends the CRC, the compressed size and the size, in the order both headers hold them.
void append_crc_and_sizes(std::string& out, std::uint32_t crc, std::uint64_t compressed, std::uint64_t size);
// Appends entry's local header, with compressed as its stored size (entry.data is not read).
void append_local_header(std::string& out, const ZipEntry& entry, std::uint64_t compressed);
// Appends entry's central directory record, its local header being at offset.
void append_directory_record(std::string& out, const ZipEntry& entry, std::uint64_t compressed,
                             std::uint64_t offset);
// Appends the end of central directory record for entries records, directory_size bytes from
// directory_offset on.
void append_end_of_directory(std::string& out, std::size_t entries, std::uint64_t directory_size,
                             std::uint64_t directory_offset);

} // namespace vandrel::office
