#include "office/zip_writer.h"

#include "office/failure.h"
#include "office/zip_reader.h"

#include <libdeflate.h>
#include <zip.h>

#include <array>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vandrel::office {

namespace {

constexpr std::uint16_t utf8_name_flag = 0x0800;
constexpr std::uint16_t version_needed = 20;
constexpr std::uint64_t max_32 = 0xFFFFFFFFu;

[[noreturn]] void fail(std::string_view what, const std::string& reason)
{
    throw Failure("打包失败（" + std::string(what) + "：" + reason + "）");
}

[[noreturn]] void unreadable(std::string_view name, const std::string& reason)
{
    throw Failure("部件 " + std::string(name) + " 无法读取（" + reason + "）");
}

bool is_utf8_beyond_ascii(std::string_view s)
{
    bool beyond = false;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        beyond = true;
        const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > s.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return beyond;
}

void dos_time(std::time_t mtime, ZipEntry& e)
{
    std::tm t{};
    if (!localtime_r(&mtime, &t) || t.tm_year < 80) {
        // 1980-01-01 00:00, the earliest date a zip entry can carry.
        e.dos_time = 0;
        e.dos_date = (1 << 5) | 1;
        return;
    }
    e.dos_time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    e.dos_date = static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// Compressors are large to set up and used by one thread at a time. The set holds those no
// thread has at the moment (a thread keeps its last one between entries, see KeptCompressor),
// so there are as many as were ever in use at once, kept for the program's life.
class Compressors {
public:
    libdeflate_compressor* take(int level)
    {
        {
            std::lock_guard lock(mutex_);
            auto& kept = free_[static_cast<std::size_t>(level)];
            if (!kept.empty()) {
                libdeflate_compressor* c = kept.back();
                kept.pop_back();
                return c;
            }
        }
        libdeflate_compressor* c = libdeflate_alloc_compressor(level);
        if (!c)
            throw Failure("打包失败（内存不足）");
        return c;
    }

    void give_back(int level, libdeflate_compressor* c) noexcept
    {
        std::lock_guard lock(mutex_);
        try {
            free_[static_cast<std::size_t>(level)].push_back(c);
        } catch (...) {
            libdeflate_free_compressor(c);
        }
    }

private:
    std::mutex mutex_;
    std::array<std::vector<libdeflate_compressor*>, 13> free_;
};

// Never destroyed: a thread still deflating while the program ends must find it there.
Compressors& compressors()
{
    static Compressors& all = *new Compressors;
    return all;
}

int checked_level(int level)
{
    return level < 1 || level > 12 ? 6 : level;
}

// The compressor a thread used last, kept for its next entry and given back when the thread
// ends. Taking whichever compressor was free moved them from thread to thread, and each entry
// then found the compressor's tables in another core's cache.
struct KeptCompressor {
    int level = 0;
    libdeflate_compressor* c = nullptr;
    ~KeptCompressor()
    {
        if (c)
            compressors().give_back(level, c);
    }
};
thread_local KeptCompressor kept;

// A compressor for the length of one entry.
class Compressor {
public:
    explicit Compressor(int level) : level_(checked_level(level))
    {
        if (kept.c && kept.level == level_)
            c_ = std::exchange(kept.c, nullptr);
        else
            c_ = compressors().take(level_);
    }
    ~Compressor()
    {
        if (kept.c)
            compressors().give_back(kept.level, kept.c);
        kept.level = level_;
        kept.c = c_;
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    libdeflate_compressor* get() const { return c_; }

private:
    int level_;
    libdeflate_compressor* c_;
};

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

void prepare_deflate(int level, unsigned count)
{
    // One compression through each also touches its tables, whose pages are then there.
    std::string sample;
    for (int i = 0; sample.size() < 16384; ++i)
        sample += "<w:r><w:t>" + std::to_string(i * 7919 % 10007) + "</w:t></w:r>";
    std::vector<std::unique_ptr<Compressor>> held;
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
        libdeflate_compressor* c = held.emplace_back(std::make_unique<Compressor>(level))->get();
        out.resize(libdeflate_deflate_compress_bound(c, sample.size()));
        libdeflate_deflate_compress(c, sample.data(), sample.size(), out.data(), out.size());
    }
}

ZipEntry stored_entry(const ZipReader& source, std::uint64_t index)
{
    zip_t* archive = source.handle();
    zip_stat_t st;
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0)
        unreadable("", zip_strerror(archive));
    const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    if ((st.valid & needed) != needed)
        unreadable(st.name ? st.name : "", "目录信息不全");

    ZipEntry e;
    e.name = st.name;
    e.size = st.size;
    e.crc = st.crc;
    e.method = static_cast<std::uint16_t>(st.comp_method);
    e.flags = is_utf8_beyond_ascii(e.name) ? utf8_name_flag : 0;
    dos_time((st.valid & ZIP_STAT_MTIME) ? st.mtime : 0, e);
    zip_uint8_t opsys = ZIP_OPSYS_DOS;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0) {
        e.host_system = opsys;
        e.external_attributes = attributes;
    }

    zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
    if (!file)
        unreadable(e.name, zip_strerror(archive));
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            const std::string reason = zip_file_strerror(file);
            zip_fclose(file);
            unreadable(e.name, reason);
        }
        if (n == 0)
            break;
        e.data.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    if (e.data.size() != st.comp_size)
        unreadable(e.name, "部件不完整");
    return e;
}

ZipEntry deflated_entry(std::string_view name, std::string_view data, int level, std::time_t mtime)
{
    ZipEntry e;
    deflate_into(e, name, data, level, mtime);
    return e;
}

void deflate_into(ZipEntry& e, std::string_view name, std::string_view data, int level, std::time_t mtime)
{
    e.name = name;
    e.size = data.size();
    e.method = ZIP_CM_DEFLATE;
    e.flags = is_utf8_beyond_ascii(name) ? utf8_name_flag : 0;
    e.host_system = ZIP_OPSYS_UNIX;
    // -rw-r--r--, as the packages other tools write.
    e.external_attributes = 0100644u << 16;
    dos_time(mtime, e);
    e.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
    const Compressor compressor(level);
    libdeflate_compressor* c = compressor.get();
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
