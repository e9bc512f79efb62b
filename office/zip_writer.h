#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <string_view>

struct zip;
struct zip_source;

namespace vandrel::office {

class ZipReader;

// A zip package built in memory, so that it can be written to disk in one piece. Errors are
// Failure; the caller adds which file was being saved.
class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds entry index of source as it is stored there: its compressed bytes are copied, never
    // inflated and deflated again. source must stay open until finish() has returned.
    void copy_raw(const ZipReader& source, std::uint64_t index);
    // Adds an entry holding data, deflated at level (1 to 9), dated mtime.
    void add(std::string_view name, std::string data, int level, std::time_t mtime);
    // Writes the central directory and returns the whole package; the writer is then spent.
    std::string finish();

private:
    zip* archive_ = nullptr;
    zip_source* buffer_ = nullptr;
    // Entry data must stay where it is until the archive is closed.
    std::deque<std::string> data_;
};

} // namespace vandrel::office
