// The entry and the records every zip writer here makes of it: names and times as zip tools read
// them, each record's bytes in the format's order, and the limits beyond which nothing is written.

#include "office/zip_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace vandrel::test {
namespace {

using office::ZipEntry;

// The UTF-8 flag only for names beyond ASCII that are really UTF-8.
TEST(ZipEntry, NameFlag)
{
    const struct {
        std::string name;
        std::uint16_t flags;
    } cases[] = {
        {"word/document.xml", 0},
        {"word/media/图片.png", 0x0800},
        {"word/media/\xCD\xBC.png", 0x0800},
        {"word/media/\xCD.png", 0},
        {"word/media/\xED\xA0\x80.png", 0},
    };
    for (const auto& c : cases) {
        ZipEntry e;
        e.set_name(c.name);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.flags, c.flags) << c.name;
    }
}

TEST(ZipEntry, DosTimeAndItsFloor)
{
    ZipEntry e;
    e.set_modified(0);
    EXPECT_EQ(e.dos_date, (1 << 5) | 1);
    EXPECT_EQ(e.dos_time, 0);
    std::tm t{};
    t.tm_year = 2021 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 1;
    t.tm_hour = 8;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    e.set_modified(std::mktime(&t));
    EXPECT_EQ(e.dos_date, ((2021 - 1980) << 9) | (5 << 5) | 1);
    EXPECT_EQ(e.dos_time, (8 << 11) | (5 << 5) | 4);
}

// Each record byte for byte, every field distinct so that a swapped or shifted one shows; the
// sizes given are the ones written, not the entry's data, which may be elsewhere or not yet made.
TEST(ZipEntry, RecordsInTheFormatsOrder)
{
    ZipEntry e;
    e.name = "a.xml";
    e.data = "not read";
    e.crc = 0x12345678;
    e.size = 0x100;
    e.method = ZipEntry::deflated_method;
    e.flags = 0x0800;
    e.dos_time = 0x1122;
    e.dos_date = 0x3344;
    e.host_system = ZipEntry::unix_host;
    e.external_attributes = 0100644u << 16;
    const std::string fields = std::string("\x14\x00\x00\x08\x08\x00\x22\x11\x44\x33"
                                           "\x78\x56\x34\x12\x80\x00\x00\x00\x00\x01\x00\x00\x05\x00",
                                           24);

    std::string local;
    office::append_local_header(local, e, 0x80);
    EXPECT_EQ(local, std::string("PK\x03\x04", 4) + fields + std::string("\x00\x00", 2) + "a.xml");

    std::string record;
    office::append_directory_record(record, e, 0x80, 0x200);
    EXPECT_EQ(record, std::string("PK\x01\x02\x14\x03", 6) + fields +
                          std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xA4\x81\x00\x02\x00\x00", 16) +
                          "a.xml");

    std::string end;
    office::append_end_of_directory(end, 2, 0x33, 0x210);
    EXPECT_EQ(end, std::string("PK\x05\x06\x00\x00\x00\x00\x02\x00\x02\x00\x33\x00\x00\x00\x10\x02\x00\x00\x00\x00", 22));

    // What is written over a local header once an entry's sizes are known lands on its fields.
    std::string patch;
    office::append_crc_and_sizes(patch, e.crc, 0x80, e.size);
    EXPECT_EQ(local.substr(office::local_header_crc_at, patch.size()), patch);
}

TEST(ZipEntry, WhatFitsTheRecords)
{
    constexpr std::uint64_t limit = office::zip32_limit;
    const struct {
        std::uint64_t offset;
        std::uint64_t compressed;
        std::uint64_t size;
        std::size_t name_size;
        std::size_t entries_before;
        bool fits;
    } cases[] = {
        {0, 0, 0, 0, 0, true},
        {limit - 1, limit - 1, limit - 1, 0xFFFF, 0xFFFE, true},
        {limit, 0, 0, 1, 0, false},
        {0, limit, 0, 1, 0, false},
        {0, 0, limit, 1, 0, false},
        {0, 0, 0, 0x10000, 0, false},
        {0, 0, 0, 1, 0xFFFF, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(office::fits_zip32(c.offset, c.compressed, c.size, c.name_size, c.entries_before), c.fits)
            << c.offset << " " << c.compressed << " " << c.size << " " << c.name_size << " " << c.entries_before;
}

} // namespace
} // namespace vandrel::test
