#pragma once
// A package written to a file while it is being made: entries already compressed are copied as
// they are stored, and one entry at a time is deflated from text that comes in pieces, so that
// a part far larger than memory should hold (a document made of thousands of documents) never
// is held whole. ZipWriter builds a package in memory instead.

#include "office/zip_entry.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

// Errors are Failure saying why (the disk is full, the part grew beyond what a zip holds); the
// caller adds which file was being written. Used by one thread at a time.
class ZipStream {
public:
    // Opens path for writing, replacing what it held: the caller's temporary file.
    explicit ZipStream(const std::filesystem::path& path);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    // Appends entry as it is stored; its bytes are not kept.
    void add(const ZipEntry& entry);
    // Starts an entry called name, dated mtime, whose text write() deflates at level (zlib's 1
    // to 9).
    void begin(std::string_view name, int level, std::time_t mtime);
    // Deflates data onto the end of the entry begun.
    void write(std::string_view data);
    // Ends the entry begun: its sizes and CRC go back into its local header.
    void end();
    // Writes the central directory and closes the file; the stream is then spent.
    void finish();

private:
    struct Placed {
        // The entry as the directory describes it; its data is left empty.
        ZipEntry entry;
        std::uint64_t compressed = 0;
        std::uint64_t offset = 0;
    };
    struct Deflater;
    void put(std::string_view bytes);
    void put_local_header(const Placed& placed);
    void deflate_pending(int flush);
    void check();

    std::ofstream out_;
    std::uint64_t offset_ = 0;
    std::vector<Placed> placed_;
    std::unique_ptr<Deflater> deflater_;
    std::string buffer_;
};

} // namespace vandrel::office
