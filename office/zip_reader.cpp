/*
 * Opens a zip package read-only through libzip and serves its entries either inflated, with size,
 * ratio and package-wide budgets enforced while bytes arrive, or raw as stored for copying into
 * another package. Every read goes by name through index_of, and entry metadata is taken fresh
 * from the central directory with zip_stat_index each time. Inflated reads share the inflated_
 * counter across the reader, while Stream on its own only reports bytes. Errors from libzip become
 * Failure messages naming the file and, where known, the part.
 */
#include "office/zip_reader.h"

#include "office/failure.h"
#include "office/platform.h"
#include "office/text.h"
#include "office/zip_errors.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vandrel::office {

namespace {

// What the zip library says went wrong, in Chinese.
std::string error_text(const zip_error_t* error)
{
    return std::string(zip_error_text(zip_error_code_zip(error)));
}

// Shifting by 20 gives whole mebibytes rounded down, so 536870912 bytes reads as 512.
std::string megabytes(std::size_t bytes)
{
    return decimal(bytes >> 20);
}

// What the central directory says of an entry; the zeros where it says nothing.
struct Declared {
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    bool has_size = false;
    bool has_compressed_size = false;
    bool compressed = false;
    std::time_t mtime = 0;
};

// When zip_stat_index fails, every field keeps its zero or false default, so callers treat the
// entry as declaring nothing.
Declared declared(zip_t* archive, std::uint64_t index)
{
    Declared d;
    zip_stat_t st;
    if (zip_stat_index(archive, index, 0, &st) != 0)
        return d;
    d.has_size = (st.valid & ZIP_STAT_SIZE) != 0;
    d.size = d.has_size ? st.size : 0;
    d.has_compressed_size = (st.valid & ZIP_STAT_COMP_SIZE) != 0;
    d.compressed_size = d.has_compressed_size ? st.comp_size : 0;
    // An unknown method counts as not compressed, so ratio_limit then allows the full limit.
    d.compressed = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE;
    d.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    return d;
}

// How far an entry may inflate before it is taken for a bomb: a stored entry inflates to its
// own size; anything else may not exceed deflate's ratio.
std::size_t ratio_limit(const Declared& d, std::size_t limit)
{
    // Worked numbers: with limit 512 MiB the cut-off is (536870912 - 1048576) / 1100 = 487111; a
    // 1000-byte deflated entry gets 1000 * 1100 + 1048576 = 2148576 bytes, while a 500000-byte one
    // just gets limit. Capping compressed at limit before the multiply keeps the product from
    // overflowing.
    if (!d.compressed || !d.has_compressed_size)
        return limit;
    const auto compressed = static_cast<std::size_t>(std::min<std::uint64_t>(d.compressed_size, limit));
    if (compressed < (limit - ZipReader::ratio_allowance) / ZipReader::max_ratio)
        return compressed * ZipReader::max_ratio + ZipReader::ratio_allowance;
    return limit;
}

// Opening a pipe or a device waits for a writer that may never come; a folder is reported by
// the zip library itself.
bool is_special_file(const std::string& path)
{
    // status follows symbolic links; on any error this returns false and leaves the report to
    // zip_open.
    std::error_code ec;
    const auto type = std::filesystem::status(u8path(path), ec).type();
    return !ec && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::directory;
}

} // namespace

ZipReader::ZipReader(const std::string& path) : path_(path)
{
    if (is_special_file(path))
        throw Failure("文件无法读取：" + path + "（不是普通文件）");
    int code = 0;
    // zip_discard in the destructor closes the archive without writing anything back.
    archive_ = zip_open(system_path_text(path).c_str(), ZIP_RDONLY, &code);
    if (!archive_) {
        switch (code) {
        case ZIP_ER_NOENT:
            throw Failure("文件不存在：" + path);
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
            throw Failure("文件无法读取：" + path + "（" + std::string(zip_error_text(code)) + "）");
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
            throw Failure("文件已损坏或不是 Office 文件（不是有效的 zip 包）：" + path);
        default:
            throw Failure("文件无法打开：" + path + "（" + std::string(zip_error_text(code)) + "）");
        }
    }
}

ZipReader::~ZipReader()
{
    if (archive_)
        zip_discard(archive_);
}

long long ZipReader::index_of(std::string_view name) const
{
    const std::string n(name);
    // The copy supplies the terminating zero that string_view lacks; ZIP_FL_ENC_RAW compares the
    // stored name bytes with no encoding conversion, and -1 comes back when nothing matches.
    return zip_name_locate(archive_, n.c_str(), ZIP_FL_ENC_RAW);
}

bool ZipReader::has(std::string_view name) const
{
    return index_of(name) >= 0;
}

std::size_t ZipReader::count() const
{
    // A negative count from libzip is clamped to 0.
    return static_cast<std::size_t>(std::max<zip_int64_t>(zip_get_num_entries(archive_, 0), 0));
}

std::vector<std::string> ZipReader::names() const
{
    std::vector<std::string> out;
    const std::size_t n = count();
    for (std::size_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(archive_, i, ZIP_FL_ENC_RAW);
        // A null name becomes an empty string so that positions in the vector stay equal to entry
        // indices.
        out.emplace_back(name ? name : "");
    }
    return out;
}

ZipReader::Stream::Stream(const ZipReader& package, std::string_view name) : package_(package), name_(name)
{
    const long long index = package.index_of(name);
    if (index < 0)
        throw Failure("文件缺少部件 " + name_ + "：" + package.path());
    // Flags 0 open the entry inflated, so libzip decompresses and checks the CRC as bytes are
    // read.
    file_ = zip_fopen_index(package.archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file_)
        throw Failure("部件 " + name_ + " 无法读取：" + package.path() + "（" + error_text(zip_get_error(package.archive_)) + "）");
    declared_ = declared(package.archive_, static_cast<std::uint64_t>(index)).size;
}

ZipReader::Stream::~Stream()
{
    zip_fclose(file_);
}

std::size_t ZipReader::Stream::read(char* out, std::size_t size)
{
    const zip_int64_t n = zip_fread(file_, out, size);
    if (n < 0)
        throw Failure("部件 " + name_ + " 已损坏：" + package_.path() + "（" + error_text(zip_file_get_error(file_)) + "）");
    return static_cast<std::size_t>(n);
}

std::string ZipReader::read(std::string_view name, std::size_t limit) const
{
    Stream in(*this, name);
    // The Stream constructor already threw for a missing name, so the index here is never
    // negative.
    const Declared d = declared(archive_, static_cast<std::uint64_t>(index_of(name)));
    std::string out;
    // Only a declared size within limit is reserved, so a package claiming gigabytes cannot force
    // a huge allocation up front.
    if (d.has_size && d.size <= limit)
        out.reserve(static_cast<std::size_t>(d.size));
    const std::size_t bound = ratio_limit(d, limit);

    const auto refuse = [&](const std::string& reason) {
        throw Failure("部件 " + std::string(name) + reason + "，文件可能已损坏：" + path_);
    };
    char buffer[65536];
    while (const std::size_t got = in.read(buffer, sizeof buffer)) {
        if (out.size() + got > limit)
            refuse(" 解压后过大（超过 " + megabytes(limit) + " MB）");
        if (out.size() + got > bound)
            refuse(" 解压后的大小远超压缩数据所能容纳的（压缩炸弹）");
        // fetch_add returns the total before this block, so adding got again gives the total after
        // it; the counter keeps the block even when it is refused.
        if (inflated_.fetch_add(got) + got > total_limit)
            refuse(" 读取时，整个文件解压后的总量超过 " + megabytes(total_limit) + " MB");
        out.append(buffer, got);
    }
    return out;
}

std::string ZipReader::read_tree_part(std::string_view name) const
{
    std::string out = read(name, tree_part_limit);
    // Every element starts with "<" and every attribute has its "=": together they bound the
    // tree's nodes from above.
    const std::size_t items = static_cast<std::size_t>(std::count_if(
        out.begin(), out.end(), [](char c) { return c == '<' || c == '='; }));
    if (items > tree_item_limit)
        throw Failure("部件 " + std::string(name) + " 的元素和属性过多（超过 800 万个），文件可能已损坏：" + path_);
    return out;
}

ZipEntry ZipReader::stored(std::size_t index) const
{
    const auto unreadable = [](std::string_view name, const std::string& reason) {
        throw Failure("部件 " + std::string(name) + " 无法读取（" + reason + "）");
    };
    zip_stat_t st;
    // The name is unknown when the stat itself fails, hence the empty name passed on.
    if (zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &st) != 0)
        unreadable("", error_text(zip_get_error(archive_)));
    const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    if ((st.valid & needed) != needed)
        unreadable(st.name ? st.name : "", "目录信息不全");

    ZipEntry e;
    e.set_name(st.name);
    e.size = st.size;
    e.crc = st.crc;
    e.method = static_cast<std::uint16_t>(st.comp_method);
    e.set_modified((st.valid & ZIP_STAT_MTIME) ? st.mtime : 0);
    zip_uint8_t opsys = ZIP_OPSYS_DOS;
    zip_uint32_t attributes = 0;
    // When the attributes cannot be read the entry keeps the DOS host and zero attributes set just
    // above.
    if (zip_file_get_external_attributes(archive_, index, 0, &opsys, &attributes) == 0) {
        e.host_system = opsys;
        e.external_attributes = attributes;
    }

    // ZIP_FL_COMPRESSED hands back the raw compressed bytes, so no inflating and no CRC check
    // happen here; the CRC is taken from the directory instead.
    zip_file_t* file = zip_fopen_index(archive_, index, ZIP_FL_COMPRESSED);
    if (!file)
        unreadable(e.name, error_text(zip_get_error(archive_)));
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            const std::string reason = error_text(zip_file_get_error(file));
            // The file is closed before throwing because unreadable never returns.
            zip_fclose(file);
            unreadable(e.name, reason);
        }
        if (n == 0)
            break;
        e.data.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    // Fewer bytes than the directory's compressed size means the data was cut short.
    if (e.data.size() != st.comp_size)
        unreadable(e.name, "部件不完整");
    return e;
}

std::time_t ZipReader::modified(std::size_t index) const
{
    return declared(archive_, index).mtime;
}

std::size_t ZipReader::believable_size(std::string_view name) const
{
    const long long index = index_of(name);
    if (index < 0)
        return 0;
    const Declared d = declared(archive_, static_cast<std::uint64_t>(index));
    if (!d.has_size || !d.has_compressed_size)
        return 0;
    // Same bound as ratio_limit but against default_limit; an entry declaring 1 GiB with 1000
    // compressed bytes comes out as 2148576.
    std::uint64_t size = std::min<std::uint64_t>(d.size, default_limit);
    if (d.compressed_size < default_limit / max_ratio)
        size = std::min<std::uint64_t>(size, d.compressed_size * max_ratio + ratio_allowance);
    return static_cast<std::size_t>(size);
}

std::string windows_name(std::string_view name)
{
    std::string out(name);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

bool is_compound_file(const std::string& path)
{
    if (is_special_file(path))
        return false;
    std::ifstream in(u8path(path), std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    // A file shorter than eight bytes, or one that cannot be opened, gives a count below 8 and so
    // false.
    return in.gcount() == 8 && std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
}

} // namespace vandrel::office
