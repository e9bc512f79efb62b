#pragma once
// A package written to a file while it is being made: entries already compressed are copied as
// they are stored, and one entry at a time is deflated from text that comes in pieces, so that
// a part far larger than memory should hold (a document made of thousands of documents) never
// is held whole. ZipWriter builds a package in memory instead.

#include "office/zip_entry.h"

#include <cstddef>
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
//
// An entry's text is cut into pieces of a fixed number of bytes, each deflated on its own with
// the 32 KiB of text before it as its dictionary and ended on a byte boundary, the last one
// ending the stream: one deflate stream that any reader inflates, whose pieces can be deflated
// on several threads at once. The cuts depend on the byte count alone, so the bytes written are
// the same whatever the number of threads.
class ZipStream {
public:
    // The text in each piece but the last of an entry.
    static constexpr std::size_t default_piece = std::size_t{1} << 17;

    // Opens path for writing, replacing what it held: the caller's temporary file. threads: how
    // many threads besides the caller's deflate an entry longer than one piece (0: the caller's
    // alone); piece: the bytes of text in each piece.
    explicit ZipStream(const std::filesystem::path& path, unsigned threads = 0, std::size_t piece = default_piece);
    // Stops and joins the threads that deflate, whatever they were doing.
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
    struct Piece;
    struct Deflater;
    struct Pool;
    void put(std::string_view bytes);
    void put_local_header(const Placed& placed);
    void hand_over(bool last);
    void put_piece(const Piece& piece);
    // Writes the pieces handed over, oldest first, that are deflated, waiting for them while more
    // than left are in flight.
    void put_deflated(std::size_t left);
    void check();

    std::ofstream out_;
    std::uint64_t offset_ = 0;
    std::vector<Placed> placed_;
    const unsigned threads_;
    const std::size_t piece_size_;
    // The entry being deflated: its place in placed_, and its level.
    std::size_t index_ = 0;
    int level_ = 0;
    // The piece being filled, and the dictionary of the one after it.
    std::unique_ptr<Piece> filling_;
    std::string next_dictionary_;
    // Deflates on the caller's thread: the pieces when there is one thread, and an entry's last.
    std::unique_ptr<Deflater> deflater_;
    // The threads and the pieces handed to them, once an entry needs them.
    std::unique_ptr<Pool> pool_;
};

} // namespace vandrel::office
