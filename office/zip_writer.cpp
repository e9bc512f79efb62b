#include "office/zip_writer.h"

#include "office/failure.h"
#include "office/zip_reader.h"

#include <zip.h>

namespace vandrel::office {

namespace {

[[noreturn]] void fail(std::string_view what, zip_t* archive)
{
    throw Failure("打包失败（" + std::string(what) + "：" + zip_strerror(archive) + "）");
}

} // namespace

ZipWriter::ZipWriter()
{
    zip_error_t error;
    zip_error_init(&error);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer_) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Failure("打包失败（" + reason + "）");
    }
    archive_ = zip_open_from_source(buffer_, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive_) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(buffer_);
        buffer_ = nullptr;
        throw Failure("打包失败（" + reason + "）");
    }
    zip_error_fini(&error);
    // The buffer must outlive the archive: its bytes are read out after zip_close.
    zip_source_keep(buffer_);
}

ZipWriter::~ZipWriter()
{
    if (archive_)
        zip_discard(archive_);
    if (buffer_)
        zip_source_free(buffer_);
}

void ZipWriter::copy_raw(const ZipReader& source, std::uint64_t index)
{
    const char* name = zip_get_name(source.handle(), index, ZIP_FL_ENC_RAW);
    if (!name)
        fail("读取部件名", source.handle());
    // start 0 and length -1 select the whole entry, which libzip then copies compressed.
    zip_source_t* entry = zip_source_zip(archive_, source.handle(), index, 0, 0, -1);
    if (!entry)
        fail(name, archive_);
    const zip_int64_t added = zip_file_add(archive_, name, entry, ZIP_FL_ENC_GUESS);
    if (added < 0) {
        zip_source_free(entry);
        fail(name, archive_);
    }
    // libzip would deflate a stored entry on the way; it stays stored, as it was.
    zip_stat_t st;
    if (zip_stat_index(source.handle(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_METHOD) &&
        st.comp_method == ZIP_CM_STORE &&
        zip_set_file_compression(archive_, static_cast<zip_uint64_t>(added), ZIP_CM_STORE, 0) < 0)
        fail(name, archive_);
}

void ZipWriter::add(std::string_view name, std::string data, int level, std::time_t mtime)
{
    const std::string& stored = data_.emplace_back(std::move(data));
    zip_source_t* entry = zip_source_buffer(archive_, stored.data(), stored.size(), 0);
    if (!entry)
        fail(name, archive_);
    const std::string n(name);
    const zip_int64_t index = zip_file_add(archive_, n.c_str(), entry, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(entry);
        fail(name, archive_);
    }
    // libzip 1.7 reads level 0 as 9, so the level is always given.
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_, i, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level)) < 0 ||
        zip_file_set_mtime(archive_, i, mtime, 0) < 0)
        fail(name, archive_);
}

std::string ZipWriter::finish()
{
    if (zip_close(archive_) < 0)
        fail("写入", archive_);
    archive_ = nullptr;

    std::string out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer_, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        out.reserve(static_cast<std::size_t>(st.size));
    if (zip_source_open(buffer_) < 0)
        throw Failure("打包失败（读取内存中的包）");
    char chunk[65536];
    for (;;) {
        const zip_int64_t n = zip_source_read(buffer_, chunk, sizeof chunk);
        if (n < 0) {
            zip_source_close(buffer_);
            throw Failure("打包失败（读取内存中的包）");
        }
        if (n == 0)
            break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    zip_source_close(buffer_);
    zip_source_free(buffer_);
    buffer_ = nullptr;
    return out;
}

} // namespace vandrel::office
