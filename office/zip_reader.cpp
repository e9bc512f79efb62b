#include "office/zip_reader.h"

#include "office/failure.h"

#include <zip.h>

#include <algorithm>
#include <charconv>

namespace vandrel::office {

namespace {

std::string zip_error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::string megabytes(std::size_t bytes)
{
    char digits[24];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, bytes >> 20).ptr);
}

} // namespace

ZipReader::ZipReader(const std::string& path) : path_(path)
{
    int code = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive_) {
        switch (code) {
        case ZIP_ER_NOENT:
            throw Failure("文件不存在：" + path);
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
            throw Failure("文件无法读取：" + path + "（" + zip_error_text(code) + "）");
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
            throw Failure("文件已损坏或不是 Office 文件（不是有效的 zip 包）：" + path);
        default:
            throw Failure("文件无法打开：" + path + "（" + zip_error_text(code) + "）");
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
    return zip_name_locate(archive_, n.c_str(), ZIP_FL_ENC_RAW);
}

bool ZipReader::has(std::string_view name) const
{
    return index_of(name) >= 0;
}

std::vector<std::string> ZipReader::names() const
{
    std::vector<std::string> out;
    const zip_int64_t n = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        out.emplace_back(name ? name : "");
    }
    return out;
}

std::string ZipReader::read(std::string_view name, std::size_t limit) const
{
    const long long index = index_of(name);
    if (index < 0)
        throw Failure("文件缺少部件 " + std::string(name) + "：" + path_);

    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        throw Failure("部件 " + std::string(name) + " 无法读取：" + path_ + "（" +
                      zip_strerror(archive_) + "）");

    std::string out;
    zip_stat_t st;
    const bool stated = zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) == 0;
    if (stated && (st.valid & ZIP_STAT_SIZE) && st.size <= limit)
        out.reserve(static_cast<std::size_t>(st.size));
    // A stored part inflates to its own size; anything else may not exceed deflate's ratio.
    std::size_t ratio_limit = limit;
    if (stated && (st.valid & ZIP_STAT_COMP_SIZE) && (st.valid & ZIP_STAT_COMP_METHOD) &&
        st.comp_method != ZIP_CM_STORE) {
        const auto compressed = static_cast<std::size_t>(std::min<zip_uint64_t>(st.comp_size, limit));
        if (compressed < (limit - ratio_allowance) / max_ratio)
            ratio_limit = compressed * max_ratio + ratio_allowance;
    }

    const auto refuse = [&](const std::string& reason) {
        zip_fclose(file);
        throw Failure("部件 " + std::string(name) + reason + "，文件可能已损坏：" + path_);
    };
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            const std::string reason = zip_file_strerror(file);
            zip_fclose(file);
            throw Failure("部件 " + std::string(name) + " 已损坏：" + path_ + "（" + reason + "）");
        }
        if (n == 0)
            break;
        const auto got = static_cast<std::size_t>(n);
        if (out.size() + got > limit)
            refuse(" 解压后过大（超过 " + megabytes(limit) + " MB）");
        if (out.size() + got > ratio_limit)
            refuse(" 解压后的大小远超压缩数据所能容纳的（压缩炸弹）");
        if (inflated_.fetch_add(got) + got > total_limit)
            refuse(" 读取时，整个文件解压后的总量超过 " + megabytes(total_limit) + " MB");
        out.append(buffer, got);
    }
    zip_fclose(file);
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

} // namespace vandrel::office
