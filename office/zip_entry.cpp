#include "office/zip_entry.h"

#include "office/text.h"

#include <algorithm>

namespace vandrel::office {

namespace {

constexpr std::uint16_t version_needed = 20;

void put16(std::string& out, std::uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, std::uint64_t v)
{
    put16(out, static_cast<std::uint32_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint32_t>((v >> 16) & 0xFFFF));
}

// What a local header and the central directory both say of an entry, in the same order: the
// version needed, flags, method, date and time, CRC, both sizes and the name's length.
void put_entry_fields(std::string& out, const ZipEntry& e, std::uint64_t compressed)
{
    put16(out, version_needed);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, e.dos_time);
    put16(out, e.dos_date);
    append_crc_and_sizes(out, e.crc, compressed, e.size);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
}

} // namespace

void ZipEntry::set_name(std::string_view text)
{
    constexpr std::uint16_t utf8_name_flag = 0x0800;
    name = text;
    const bool beyond_ascii = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    flags = beyond_ascii && is_utf8(name) ? utf8_name_flag : 0;
}

void ZipEntry::set_new_deflated(std::string_view name_text, std::time_t mtime)
{
    set_name(name_text);
    method = deflated_method;
    host_system = unix_host;
    // -rw-r--r--
    external_attributes = 0100644u << 16;
    set_modified(mtime);
}

void ZipEntry::set_modified(std::time_t mtime)
{
    std::tm t{};
#ifdef _WIN32
    const bool converted = localtime_s(&t, &mtime) == 0;
#else
    const bool converted = localtime_r(&mtime, &t) != nullptr;
#endif
    if (!converted || t.tm_year < 80) {
        dos_time = 0;
        dos_date = (1 << 5) | 1;
        return;
    }
    dos_time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    dos_date = static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

bool fits_zip32(std::uint64_t offset, std::uint64_t compressed, std::uint64_t size, std::size_t name_size,
                std::size_t entries_before)
{
    return offset < zip32_limit && compressed < zip32_limit && size < zip32_limit && name_size <= 0xFFFF &&
           entries_before < 0xFFFF;
}

void append_crc_and_sizes(std::string& out, std::uint32_t crc, std::uint64_t compressed, std::uint64_t size)
{
    put32(out, crc);
    put32(out, compressed);
    put32(out, size);
}

void append_local_header(std::string& out, const ZipEntry& e, std::uint64_t compressed)
{
    put32(out, 0x04034B50);
    put_entry_fields(out, e, compressed);
    // No extra field.
    put16(out, 0);
    out += e.name;
}

void append_directory_record(std::string& out, const ZipEntry& e, std::uint64_t compressed, std::uint64_t offset)
{
    put32(out, 0x02014B50);
    // Made by: the host system, and the same version as is needed.
    put16(out, (static_cast<std::uint32_t>(e.host_system) << 8) | version_needed);
    put_entry_fields(out, e, compressed);
    // No extra field, no comment, disk 0, no internal attributes.
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, e.external_attributes);
    put32(out, offset);
    out += e.name;
}

void append_end_of_directory(std::string& out, std::size_t entries, std::uint64_t directory_size,
                             std::uint64_t directory_offset)
{
    put32(out, 0x06054B50);
    // Disk 0, whose directory begins on disk 0.
    put16(out, 0);
    put16(out, 0);
    // The entries on this disk and in all.
    put16(out, static_cast<std::uint32_t>(entries));
    put16(out, static_cast<std::uint32_t>(entries));
    put32(out, directory_size);
    put32(out, directory_offset);
    // No comment.
    put16(out, 0);
}

} // namespace vandrel::office
