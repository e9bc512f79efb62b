#include "office/zip_writer.h"

#include "office/failure.h"

#include <libdeflate.h>

#include <utility>
#include <vector>

namespace vandrel::office {

namespace {

constexpr std::uint16_t version_needed = 20;
constexpr std::uint64_t max_32 = 0xFFFFFFFFu;

[[noreturn]] void fail(std::string_view what, const std::string& reason)
{
    throw Failure("打包失败（" + std::string(what) + "：" + reason + "）");
}

// A compressor is large to set up, so each thread keeps the one it used last for its next
// entry, and frees it when the thread ends.
class Compressor {
public:
    ~Compressor()
    {
        if (c_)
            libdeflate_free_compressor(c_);
    }

    libdeflate_compressor* at(int level)
    {
        if (level < 1 || level > 12)
            level = 6;
        if (!c_ || level_ != level) {
            if (c_)
                libdeflate_free_compressor(c_);
            c_ = libdeflate_alloc_compressor(level);
            level_ = level;
            if (!c_)
                throw Failure("打包失败（内存不足）");
        }
        return c_;
    }

private:
    libdeflate_compressor* c_ = nullptr;
    int level_ = 0;
};

thread_local Compressor compressor;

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
void put_entry_fields(std::string& out, const ZipEntry& e)
{
    put16(out, version_needed);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, e.dos_time);
    put16(out, e.dos_date);
    put32(out, e.crc);
    put32(out, e.data.size());
    put32(out, e.size);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
}

} // namespace

ZipEntry deflated_entry(std::string_view name, std::string_view data, int level, std::time_t mtime)
{
    ZipEntry e;
    deflate_into(e, name, data, level, mtime);
    return e;
}

void deflate_into(ZipEntry& e, std::string_view name, std::string_view data, int level, std::time_t mtime)
{
    e.set_name(name);
    e.size = data.size();
    e.method = ZipEntry::deflated_method;
    e.host_system = ZipEntry::unix_host;
    // -rw-r--r--, as the packages other tools write.
    e.external_attributes = 0100644u << 16;
    e.set_modified(mtime);
    e.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
    libdeflate_compressor* c = compressor.at(level);
    e.data.resize(libdeflate_deflate_compress_bound(c, data.size()));
    const std::size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), e.data.data(), e.data.size());
    if (n == 0)
        fail(e.name, "压缩失败");
    e.data.resize(n);
}

void ZipLayout::pieces(std::vector<std::string_view>& out) const
{
    out.clear();
    for (const Piece& p : pieces_)
        out.emplace_back(p.shared ? p.shared : own_.data() + p.at, p.size);
}

std::string ZipLayout::joined() const
{
    std::string out;
    out.reserve(size_);
    for (const Piece& p : pieces_)
        out.append(p.shared ? p.shared : own_.data() + p.at, p.size);
    return out;
}

ZipWriter::ZipWriter(ZipLayout reuse) : layout_(std::move(reuse))
{
    layout_.own_.clear();
    layout_.pieces_.clear();
    layout_.size_ = 0;
}

void ZipWriter::put_local_header(const ZipEntry& e)
{
    std::string& out = layout_.own_;
    const std::uint64_t offset = layout_.size_ + (out.size() - own_from_);
    if (offset >= max_32 || e.data.size() >= max_32 || e.size >= max_32 || e.name.size() > 0xFFFF ||
        placed_.size() >= 0xFFFF)
        fail(e.name, "文档过大（超过 4 GB 或部件过多）");
    placed_.push_back({&e, offset});
    put32(out, 0x04034B50);
    put_entry_fields(out, e);
    put16(out, 0);
    out += e.name;
}

void ZipWriter::end_own_piece()
{
    const std::size_t size = layout_.own_.size() - own_from_;
    if (size == 0)
        return;
    layout_.pieces_.push_back({nullptr, own_from_, size});
    layout_.size_ += size;
    own_from_ = layout_.own_.size();
}

void ZipWriter::add(const ZipEntry& e)
{
    put_local_header(e);
    layout_.own_ += e.data;
}

void ZipWriter::add_shared(const ZipEntry& e)
{
    put_local_header(e);
    end_own_piece();
    if (!e.data.empty()) {
        layout_.pieces_.push_back({e.data.data(), 0, e.data.size()});
        layout_.size_ += e.data.size();
    }
}

void ZipWriter::write_directory()
{
    std::string& out = layout_.own_;
    const std::uint64_t directory = layout_.size_ + (out.size() - own_from_);
    for (const Placed& p : placed_) {
        const ZipEntry& e = *p.entry;
        put32(out, 0x02014B50);
        put16(out, (static_cast<std::uint32_t>(e.host_system) << 8) | version_needed);
        put_entry_fields(out, e);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, e.external_attributes);
        put32(out, p.offset);
        out += e.name;
    }
    const std::uint64_t end = layout_.size_ + (out.size() - own_from_);
    if (end >= max_32)
        fail("目录", "文档过大（超过 4 GB）");
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(placed_.size()));
    put16(out, static_cast<std::uint32_t>(placed_.size()));
    put32(out, end - directory);
    put32(out, directory);
    put16(out, 0);
    placed_.clear();
    end_own_piece();
}

std::string ZipWriter::finish()
{
    write_directory();
    if (layout_.pieces_.size() == 1 && !layout_.pieces_.front().shared)
        return std::move(layout_.own_);
    return layout_.joined();
}

ZipLayout ZipWriter::finish_layout()
{
    write_directory();
    return std::move(layout_);
}

} // namespace vandrel::office
