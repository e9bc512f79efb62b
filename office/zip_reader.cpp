#include "office/zip_reader.h"

#include "office/failure.h"

#include <zip.h>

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
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE) && st.size <= limit)
        out.reserve(static_cast<std::size_t>(st.size));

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
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            zip_fclose(file);
            throw Failure("部件 " + std::string(name) + " 解压后过大（超过 " +
                          std::to_string(limit >> 20) + " MB），文件可能已损坏：" + path_);
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(file);
    return out;
}

} // namespace vandrel::office
