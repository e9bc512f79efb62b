/*
 * Builds a zip package in memory as a ZipLayout: an ordered list of pieces, each either a range of
 * the writer's own buffer holding headers, copied data and the directory, or a pointer straight to
 * an entry's data shared without copying. Each added entry gets its local header and an offset
 * recorded in placed_, which keeps a pointer to the entry until write_directory emits the central
 * directory and end record. finish joins the pieces into one string, and finish_layout hands the
 * pieces over as they are. The free functions fill a ZipEntry with deflated or stored data and its
 * CRC.
 */
#include "office/zip_writer.h"

#include "office/failure.h"

#include <libdeflate.h>

#include <memory>
#include <utility>
#include <vector>

namespace vandrel::office {

namespace {

[[noreturn]] void fail(std::string_view what, const std::string& reason)
{
    throw Failure("打包失败（" + std::string(what) + "：" + reason + "）");
}

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

} // namespace

ZipEntry deflated_entry(std::string_view name, std::string_view data, int level, std::time_t mtime)
{
    ZipEntry e;
    deflate_into(e, name, data, level, mtime);
    return e;
}

void deflate_into(ZipEntry& e, std::string_view name, std::string_view data, int level, std::time_t mtime)
{
    e.set_new_deflated(name, mtime);
    e.size = data.size();
    e.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
    // Levels outside libdeflate's 1 to 12 fall back to 6.
    if (level < 1 || level > 12)
        level = 6;
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(libdeflate_alloc_compressor(level));
    if (!compressor)
        throw Failure("打包失败（内存不足）");
    libdeflate_compressor* c = compressor.get();
    // Sizing to the compress bound leaves room for any input, so a result of 0 means the
    // compressor failed.
    e.data.resize(libdeflate_deflate_compress_bound(c, data.size()));
    const std::size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), e.data.data(), e.data.size());
    if (n == 0)
        fail(e.name, "压缩失败");
    e.data.resize(n);
}

void store_into(ZipEntry& e, std::string_view name, std::string_view data, std::time_t mtime)
{
    e.set_new_deflated(name, mtime);
    e.method = ZipEntry::stored_method;
    e.size = data.size();
    e.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
    // The entry carries no bytes; add(e) would write only its header, while add(e, stored) takes
    // the bytes separately.
    e.data.clear();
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
    // Contents are cleared while the buffers themselves are kept.
    layout_.own_.clear();
    layout_.pieces_.clear();
    layout_.size_ = 0;
}

void ZipWriter::put_local_header(const ZipEntry& e, std::uint64_t compressed)
{
    std::string& out = layout_.own_;
    // The offset is what the finished pieces hold plus the open part of own_: 1000 bytes in pieces
    // and own_ at 300 with own_from_ at 200 put this header at 1100.
    const std::uint64_t offset = layout_.size_ + (out.size() - own_from_);
    if (!fits_zip32(offset, compressed, e.size, e.name.size(), placed_.size()))
        fail(e.name, "文档过大（超过 4 GB 或部件过多）");
    // Only a pointer to e is kept, so e must outlive the directory written from it.
    placed_.push_back({&e, offset, compressed});
    append_local_header(out, e, compressed);
}

void ZipWriter::end_own_piece()
{
    const std::size_t size = layout_.own_.size() - own_from_;
    // An empty own range adds no zero-length piece.
    if (size == 0)
        return;
    layout_.pieces_.push_back({nullptr, own_from_, size});
    layout_.size_ += size;
    own_from_ = layout_.own_.size();
}

void ZipWriter::add(const ZipEntry& e)
{
    add(e, e.data);
}

void ZipWriter::add(const ZipEntry& e, std::string_view stored)
{
    put_local_header(e, stored.size());
    layout_.own_ += stored;
}

void ZipWriter::add_shared(const ZipEntry& e)
{
    put_local_header(e, e.data.size());
    end_own_piece();
    if (!e.data.empty()) {
        // The piece points into e.data, which must stay unchanged until the layout is joined or
        // written out; empty data adds no piece at all.
        layout_.pieces_.push_back({e.data.data(), 0, e.data.size()});
        layout_.size_ += e.data.size();
    }
}

void ZipWriter::write_directory()
{
    std::string& out = layout_.own_;
    const std::uint64_t directory = layout_.size_ + (out.size() - own_from_);
    for (const Placed& p : placed_)
        append_directory_record(out, *p.entry, p.compressed, p.offset);
    const std::uint64_t end = layout_.size_ + (out.size() - own_from_);
    if (end >= zip32_limit)
        fail("目录", "文档过大（超过 4 GB）");
    append_end_of_directory(out, placed_.size(), end - directory, directory);
    // Clearing placed_ drops the entry pointers once their records are written.
    placed_.clear();
    end_own_piece();
}

std::string ZipWriter::finish()
{
    write_directory();
    // A layout of one own piece is moved out whole rather than copied.
    if (layout_.pieces_.size() == 1 && !layout_.pieces_.front().shared)
        return std::move(layout_.own_);
    return layout_.joined();
}

ZipLayout ZipWriter::finish_layout()
{
    write_directory();
    // Shared pieces still point at entries' data, so those entries must outlive the returned
    // layout.
    return std::move(layout_);
}

} // namespace vandrel::office
