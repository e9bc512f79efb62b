#pragma once

#include "office/zip_entry.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

// A new entry holding data deflated at level (1 to 12; 6 is zlib's default ratio), dated mtime.
ZipEntry deflated_entry(std::string_view name, std::string_view data, int level, std::time_t mtime);
// The same into entry, whose memory is reused.
void deflate_into(ZipEntry& entry, std::string_view name, std::string_view data, int level, std::time_t mtime);
// The entry of data stored as it is (a picture, compressed already), into entry, less the bytes
// themselves: the writer copies them from where the caller keeps them.
void store_into(ZipEntry& entry, std::string_view name, std::string_view data, std::time_t mtime);

// A package laid out for writing without copying what it shares: the bytes made for it
// (headers, new entries, the directory) and, in between, the stored bytes of entries that stay
// where they are (a template's unchanged parts, which make most of a document). Its pieces are
// valid while it and those entries are.
class ZipLayout {
public:
    // The package's bytes in order, as pieces for one gathered write (replacing out's content).
    void pieces(std::vector<std::string_view>& out) const;
    // The package in one string.
    std::string joined() const;

private:
    friend class ZipWriter;
    struct Piece {
        // Null for bytes of own_ from at on.
        const char* shared;
        std::size_t at;
        std::size_t size;
    };
    std::string own_;
    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

// A zip package built in memory, so that it can be written to disk in one piece. Errors are
// Failure; the caller adds which file was being saved. Safe to use on several threads at once
// (one writer per thread).
class ZipWriter {
public:
    ZipWriter() = default;
    // reuse's memory is used again (its capacity, not its content): a writer of many packages
    // allocates once.
    explicit ZipWriter(ZipLayout reuse);

    // Appends entry, copying its bytes; entry must stay where it is until finish() has returned.
    void add(const ZipEntry& entry);
    // The same with stored as its stored bytes in place of its data (a picture, taken from
    // where it was read: one copy fewer).
    void add(const ZipEntry& entry, std::string_view stored);
    // Appends entry without copying its bytes: the layout that finish gives refers to them, so
    // entry must outlive it.
    void add_shared(const ZipEntry& entry);
    // Writes the central directory and returns the whole package; the writer is then spent.
    std::string finish();
    // The same as a layout.
    ZipLayout finish_layout();

private:
    struct Placed {
        const ZipEntry* entry;
        std::uint64_t offset;
        std::uint64_t compressed;
    };
    void put_local_header(const ZipEntry& entry, std::uint64_t compressed);
    void end_own_piece();
    void write_directory();
    ZipLayout layout_;
    // Where the bytes of own_ not yet in a piece begin.
    std::size_t own_from_ = 0;
    std::vector<Placed> placed_;
};

} // namespace vandrel::office
