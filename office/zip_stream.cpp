#include "office/zip_stream.h"

#include "office/atomic_file.h"
#include "office/failure.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace vandrel::office {

namespace {

// How far back deflate looks for a match: the text a piece takes as its dictionary.
constexpr std::size_t dictionary_size = std::size_t{1} << 15;
// zlib counts in 32-bit units; a piece stays well within them.
constexpr std::size_t largest_piece = std::size_t{1} << 30;

[[noreturn]] void too_large(std::string_view what)
{
    throw Failure("打包失败（" + std::string(what) + "：文档过大（超过 4 GB 或部件过多））");
}

Bytef* bytes(std::string& s)
{
    return reinterpret_cast<Bytef*>(s.data());
}

} // namespace

struct ZipStream::Piece {
    std::string text;
    // Up to 32 KiB of the entry's text before this piece.
    std::string dictionary;
    std::string deflated;
    int level = 0;
    // Whether it ends the entry, and so the deflate stream.
    bool last = false;
    // Set where it was deflated.
    std::uint32_t crc = 0;
    bool failed = false;
    // Set under the pool's lock.
    bool done = false;
};

// One thread's deflate state, reset for each piece rather than made anew.
struct ZipStream::Deflater {
    z_stream z{};
    bool open = false;
    int level = 0;

    ~Deflater()
    {
        if (open)
            deflateEnd(&z);
    }

    // Deflates piece's text into its deflated; false when zlib fails.
    bool run(Piece& piece)
    {
        if (open && level != piece.level) {
            deflateEnd(&z);
            open = false;
        }
        if (!open) {
            z = z_stream{};
            // Raw deflate (negative window bits): the zip format adds no zlib header.
            if (deflateInit2(&z, piece.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return false;
            open = true;
            level = piece.level;
        } else if (deflateReset(&z) != Z_OK) {
            return false;
        }
        if (!piece.dictionary.empty() &&
            deflateSetDictionary(&z, bytes(piece.dictionary), static_cast<uInt>(piece.dictionary.size())) != Z_OK)
            return false;
        piece.crc = static_cast<std::uint32_t>(crc32(0, bytes(piece.text), static_cast<uInt>(piece.text.size())));
        z.next_in = bytes(piece.text);
        z.avail_in = static_cast<uInt>(piece.text.size());
        // A piece but the last ends on a byte boundary without ending the stream, so that the
        // next one's bytes follow on.
        const int flush = piece.last ? Z_FINISH : Z_SYNC_FLUSH;
        // Room for text that deflates as the rows of a document do, grown for text that does not.
        piece.deflated.resize(piece.text.size() / 8 + 64);
        std::size_t made = 0;
        for (;;) {
            z.next_out = bytes(piece.deflated) + made;
            z.avail_out = static_cast<uInt>(piece.deflated.size() - made);
            const int status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR)
                return false;
            made = piece.deflated.size() - z.avail_out;
            if (piece.last ? status == Z_STREAM_END : z.avail_out != 0)
                break;
            piece.deflated.resize(2 * piece.deflated.size());
        }
        piece.deflated.resize(made);
        return true;
    }
};

// The threads that deflate pieces, and the pieces handed to them, which the caller writes in
// the order they came; a few per thread, so that memory does not grow with the entry.
struct ZipStream::Pool {
    std::mutex mutex;
    std::condition_variable handed, deflated;
    // Piece number n (counted over the stream's life) is in ring[n % ring.size()].
    std::vector<Piece> ring;
    // The oldest piece not yet written, the next one to deflate, the next one to hand over.
    std::size_t first = 0, next = 0, end = 0;
    bool stop = false;
    std::vector<std::thread> threads;

    explicit Pool(unsigned count) : ring(2 * std::size_t{count})
    {
        try {
            for (unsigned i = 0; i < count; ++i)
                threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for (the system has none to spare) deflate all the same,
            // and none at all leaves the pieces to the caller's thread.
        }
    }

    ~Pool()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        handed.notify_all();
        for (std::thread& t : threads)
            t.join();
    }

    void work()
    {
        Deflater deflater;
        std::unique_lock lock(mutex);
        for (;;) {
            handed.wait(lock, [&] { return stop || next < end; });
            if (stop)
                return;
            Piece& piece = ring[next++ % ring.size()];
            lock.unlock();
            piece.failed = !deflater.run(piece);
            lock.lock();
            piece.done = true;
            // Only the caller waits for pieces.
            deflated.notify_one();
        }
    }
};

ZipStream::ZipStream(const std::filesystem::path& path, unsigned threads, std::size_t piece)
    : threads_(threads), piece_size_(std::clamp<std::size_t>(piece, 1, largest_piece)),
      filling_(std::make_unique<Piece>()), deflater_(std::make_unique<Deflater>())
{
    errno = 0;
    out_.open(path, std::ios::binary | std::ios::trunc);
    check();
}

ZipStream::~ZipStream() = default;

void ZipStream::check()
{
    if (out_)
        return;
    const std::error_code code =
        errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
    throw Failure(io_error_text(code));
}

void ZipStream::put(std::string_view data)
{
    errno = 0;
    out_.write(data.data(), static_cast<std::streamsize>(data.size()));
    check();
    offset_ += data.size();
}

void ZipStream::put_local_header(const Placed& p)
{
    std::string header;
    append_local_header(header, p.entry, p.compressed);
    put(header);
}

void ZipStream::add(const ZipEntry& entry)
{
    if (!fits_zip32(offset_, entry.data.size(), entry.size, entry.name.size(), placed_.size()))
        too_large(entry.name);
    Placed& p = placed_.emplace_back();
    p.entry.name = entry.name;
    p.entry.crc = entry.crc;
    p.entry.size = entry.size;
    p.entry.method = entry.method;
    p.entry.flags = entry.flags;
    p.entry.dos_time = entry.dos_time;
    p.entry.dos_date = entry.dos_date;
    p.entry.host_system = entry.host_system;
    p.entry.external_attributes = entry.external_attributes;
    p.compressed = entry.data.size();
    p.offset = offset_;
    put_local_header(p);
    put(entry.data);
}

void ZipStream::begin(std::string_view name, int level, std::time_t mtime)
{
    // The sizes are not known yet: write() and end() check them.
    if (!fits_zip32(offset_, 0, 0, name.size(), placed_.size()))
        too_large(name);
    Placed& p = placed_.emplace_back();
    p.entry.set_new_deflated(name, mtime);
    p.entry.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    p.offset = offset_;
    // The sizes and CRC are not known yet: end() writes them over these.
    put_local_header(p);
    index_ = placed_.size() - 1;
    level_ = level;
    filling_->text.clear();
    filling_->dictionary.clear();
}

void ZipStream::put_piece(const Piece& piece)
{
    Placed& p = placed_[index_];
    if (piece.failed)
        throw Failure("打包失败（" + p.entry.name + "：压缩失败）");
    p.compressed += piece.deflated.size();
    p.entry.crc = static_cast<std::uint32_t>(
        crc32_combine(p.entry.crc, piece.crc, static_cast<z_off_t>(piece.text.size())));
    put(piece.deflated);
}

void ZipStream::put_deflated(std::size_t left)
{
    if (!pool_)
        return;
    Pool& pool = *pool_;
    std::unique_lock lock(pool.mutex);
    while (pool.first < pool.end) {
        Piece& piece = pool.ring[pool.first % pool.ring.size()];
        if (!piece.done) {
            if (pool.end - pool.first <= left)
                return;
            pool.deflated.wait(lock, [&] { return piece.done; });
        }
        // The threads leave a piece alone once it is done, until it is handed over again.
        lock.unlock();
        put_piece(piece);
        lock.lock();
        ++pool.first;
    }
}

void ZipStream::hand_over(bool last)
{
    Piece& piece = *filling_;
    piece.level = level_;
    piece.last = last;
    next_dictionary_.clear();
    if (!last) {
        if (piece.text.size() < dictionary_size)
            next_dictionary_ = piece.dictionary;
        next_dictionary_ += piece.text;
        if (next_dictionary_.size() > dictionary_size)
            next_dictionary_.erase(0, next_dictionary_.size() - dictionary_size);
        if (threads_ > 0 && !pool_)
            pool_ = std::make_unique<Pool>(threads_);
    }
    // The last piece is deflated here, while the threads still deflate the ones before it: an
    // entry of one piece never waits for a thread.
    if (last || !pool_ || pool_->threads.empty()) {
        piece.failed = !deflater_->run(piece);
        put_deflated(0);
        put_piece(piece);
    } else {
        Pool& pool = *pool_;
        put_deflated(pool.ring.size() - 1);
        {
            std::lock_guard lock(pool.mutex);
            Piece& slot = pool.ring[pool.end++ % pool.ring.size()];
            std::swap(slot, piece);
            slot.done = false;
        }
        pool.handed.notify_one();
    }
    filling_->text.clear();
    filling_->dictionary.swap(next_dictionary_);
}

void ZipStream::write(std::string_view data)
{
    Placed& p = placed_[index_];
    while (!data.empty()) {
        // A full piece goes once more text follows it, so that an entry of one piece is deflated
        // as one stream.
        if (filling_->text.size() == piece_size_)
            hand_over(false);
        const std::size_t taken = std::min(data.size(), piece_size_ - filling_->text.size());
        p.entry.size += taken;
        if (p.entry.size >= zip32_limit)
            too_large(p.entry.name);
        filling_->text.append(data.data(), taken);
        data.remove_prefix(taken);
    }
}

void ZipStream::end()
{
    hand_over(true);
    Placed& p = placed_[index_];
    if (p.compressed >= zip32_limit)
        too_large(p.entry.name);

    std::string fields;
    append_crc_and_sizes(fields, p.entry.crc, p.compressed, p.entry.size);
    errno = 0;
    out_.seekp(static_cast<std::streamoff>(p.offset + local_header_crc_at));
    out_.write(fields.data(), static_cast<std::streamsize>(fields.size()));
    out_.seekp(static_cast<std::streamoff>(offset_));
    check();
}

void ZipStream::finish()
{
    const std::uint64_t directory = offset_;
    std::string out;
    for (const Placed& p : placed_)
        append_directory_record(out, p.entry, p.compressed, p.offset);
    if (directory + out.size() >= zip32_limit)
        too_large("目录");
    const std::uint64_t directory_size = out.size();
    append_end_of_directory(out, placed_.size(), directory_size, directory);
    put(out);
    errno = 0;
    out_.close();
    check();
    placed_.clear();
}

} // namespace vandrel::office
