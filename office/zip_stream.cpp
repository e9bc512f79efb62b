#include "office/zip_stream.h"

#include "office/atomic_file.h"
#include "office/failure.h"

#include <zlib.h>

#include <cerrno>
#include <limits>
#include <system_error>

namespace vandrel::office {

namespace {

// The deflated bytes gathered before each write to the file.
constexpr std::size_t out_chunk = std::size_t{1} << 18;

[[noreturn]] void too_large(std::string_view what)
{
    throw Failure("打包失败（" + std::string(what) + "：文档过大（超过 4 GB 或部件过多））");
}

} // namespace

struct ZipStream::Deflater {
    z_stream z{};
    bool open = false;
    // The entry being deflated: its place in placed_.
    std::size_t index = 0;

    ~Deflater()
    {
        if (open)
            deflateEnd(&z);
    }
};

ZipStream::ZipStream(const std::filesystem::path& path) : deflater_(std::make_unique<Deflater>())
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

void ZipStream::put(std::string_view bytes)
{
    errno = 0;
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check();
    offset_ += bytes.size();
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

    Deflater& d = *deflater_;
    d.z = z_stream{};
    // Raw deflate (negative window bits): the zip format adds no zlib header.
    if (deflateInit2(&d.z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Failure("打包失败（" + p.entry.name + "：压缩失败）");
    d.open = true;
    d.index = placed_.size() - 1;
    buffer_.resize(out_chunk);
}

void ZipStream::deflate_pending(int flush)
{
    Deflater& d = *deflater_;
    Placed& p = placed_[d.index];
    for (;;) {
        d.z.next_out = reinterpret_cast<Bytef*>(buffer_.data());
        d.z.avail_out = static_cast<uInt>(buffer_.size());
        const int status = deflate(&d.z, flush);
        if (status == Z_STREAM_ERROR)
            throw Failure("打包失败（" + p.entry.name + "：压缩失败）");
        const std::size_t made = buffer_.size() - d.z.avail_out;
        p.compressed += made;
        if (made > 0)
            put(std::string_view(buffer_.data(), made));
        if (flush == Z_FINISH ? status == Z_STREAM_END : d.z.avail_out != 0)
            return;
    }
}

void ZipStream::write(std::string_view data)
{
    Deflater& d = *deflater_;
    Placed& p = placed_[d.index];
    // zlib counts in 32-bit units: larger pieces go in parts.
    constexpr std::size_t max_piece = std::numeric_limits<uInt>::max();
    while (!data.empty()) {
        const std::string_view piece = data.substr(0, max_piece);
        data.remove_prefix(piece.size());
        p.entry.size += piece.size();
        if (p.entry.size >= zip32_limit)
            too_large(p.entry.name);
        p.entry.crc = static_cast<std::uint32_t>(
            crc32(p.entry.crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
        d.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        d.z.avail_in = static_cast<uInt>(piece.size());
        deflate_pending(Z_NO_FLUSH);
    }
}

void ZipStream::end()
{
    Deflater& d = *deflater_;
    Placed& p = placed_[d.index];
    d.z.next_in = nullptr;
    d.z.avail_in = 0;
    deflate_pending(Z_FINISH);
    deflateEnd(&d.z);
    d.open = false;
    if (p.compressed >= zip32_limit)
        too_large(p.entry.name);

    std::string fields;
    append_crc_and_sizes(fields, p.entry.crc, p.compressed, p.entry.size);
    errno = 0;
    out_.seekp(static_cast<std::streamoff>(p.offset + local_header_crc_at));
    out_.write(fields.data(), static_cast<std::streamsize>(fields.size()));
    out_.seekp(static_cast<std::streamoff>(offset_));
    check();
    buffer_ = std::string();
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
