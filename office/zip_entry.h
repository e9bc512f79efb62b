#pragma once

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
};

} // namespace vandrel::office
