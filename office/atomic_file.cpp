#include "office/atomic_file.h"

#include "office/failure.h"
#include "office/platform.h"

#include <cerrno>
#include <fstream>
#include <utility>

namespace vandrel::office {

std::string io_error_text(const std::error_code& code)
{
    const std::error_condition c = code.default_error_condition();
    if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted)
        return "没有写入权限，或文件正被其他程序（如 Word）打开";
    if (c == std::errc::no_space_on_device)
        return "磁盘空间不足";
    if (c == std::errc::file_too_large)
        return "文件超过了系统允许的大小";
    if (c == std::errc::read_only_file_system)
        return "磁盘或文件夹是只读的";
    if (c == std::errc::filename_too_long)
        return "文件名或路径过长";
    if (c == std::errc::is_a_directory)
        return "已有同名的文件夹";
    if (c == std::errc::no_such_file_or_directory || c == std::errc::not_a_directory)
        return "文件夹不存在";
    if (c == std::errc::device_or_resource_busy || c == std::errc::text_file_busy)
        return "文件正被其他程序占用";
    if (c == std::errc::invalid_argument || c == std::errc::illegal_byte_sequence)
        return "文件名中有文件系统不允许的字符";
    return code.message();
}

namespace {

[[noreturn]] void fail(const std::filesystem::path& target, const std::filesystem::path& temp,
                       const std::error_code& code)
{
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw Failure("无法保存文件：" + path_text(target) + "（" + io_error_text(code) + "）");
}

std::error_code last_error(std::errc fallback)
{
    return errno != 0 ? std::error_code(errno, std::generic_category())
                      : std::make_error_code(fallback);
}

// A new temporary file beside target holding the pieces ...
std::filesystem::path write_temp_beside(const std::filesystem::path& target, std::span<const std::string_view> pieces)
{
    const std::filesystem::path temp = temp_path_beside(target);
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out)
        fail(target, temp, last_error(std::errc::permission_denied));
    errno = 0;
    for (const std::string_view piece : pieces)
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    out.flush();
    if (!out)
        fail(target, temp, last_error(std::errc::io_error));
    out.close();
    if (!out)
        fail(target, temp, last_error(std::errc::io_error));
    return temp;
}

// ... renamed over target.
void commit_temp(const std::filesystem::path& temp, const std::filesystem::path& target)
{
    try {
        atomic_replace(temp, target);
    } catch (const std::filesystem::filesystem_error& e) {
        fail(target, temp, e.code());
    }
}

} // namespace

PendingFile::PendingFile(PendingFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), temp_(std::exchange(other.temp_, {}))
{
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept
{
    if (this != &other) {
        discard();
        handle_ = std::exchange(other.handle_, -1);
        temp_ = std::exchange(other.temp_, {});
    }
    return *this;
}

PendingFile::~PendingFile()
{
    discard();
}

void PendingFile::discard() noexcept
{
    if (handle_ >= 0)
        file_close(std::exchange(handle_, -1));
    if (!temp_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temp_, ignored);
        temp_.clear();
    }
}

PendingFile write_pending(const std::filesystem::path& target, std::string_view bytes)
{
    return write_pending(target, std::span<const std::string_view>(&bytes, 1));
}

PendingFile write_pending(const std::filesystem::path& target, std::span<const std::string_view> pieces)
{
    PendingFile file;
    const int handle = unnamed_file_open(target.parent_path());
    if (handle < 0) {
        file.temp_ = write_temp_beside(target, pieces);
        return file;
    }
    file.handle_ = handle;
    std::error_code code;
    if (!file_write_all(handle, pieces, code)) {
        file.discard();
        fail(target, {}, code);
    }
    return file;
}

void commit_pending(PendingFile& file, const std::filesystem::path& target)
{
    if (file.handle_ < 0) {
        commit_temp(std::exchange(file.temp_, {}), target);
        return;
    }
    std::error_code code;
    if (unnamed_file_link(file.handle_, target, code)) {
        file.discard();
        return;
    }
    if (code != std::errc::file_exists) {
        file.discard();
        fail(target, {}, code);
    }
    // An older file of that name is replaced in one step: the new one is named beside it first.
    const std::filesystem::path temp = temp_path_beside(target);
    if (!unnamed_file_link(file.handle_, temp, code)) {
        file.discard();
        fail(target, {}, code);
    }
    file.discard();
    commit_temp(temp, target);
}

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes)
{
    write_file_atomically(target, std::span<const std::string_view>(&bytes, 1));
}

void write_file_atomically(const std::filesystem::path& target, std::span<const std::string_view> pieces)
{
    PendingFile file = write_pending(target, pieces);
    commit_pending(file, target);
}

} // namespace vandrel::office
