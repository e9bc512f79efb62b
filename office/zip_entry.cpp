#include "office/zip_entry.h"

#include "office/text.h"

#include <algorithm>

namespace vandrel::office {

void ZipEntry::set_name(std::string_view text)
{
    constexpr std::uint16_t utf8_name_flag = 0x0800;
    name = text;
    const bool beyond_ascii = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    flags = beyond_ascii && is_utf8(name) ? utf8_name_flag : 0;
}

void ZipEntry::set_modified(std::time_t mtime)
{
    std::tm t{};
#ifdef _WIN32
    const bool converted = localtime_s(&t, &mtime) == 0;
#else
    const bool converted = localtime_r(&mtime, &t) != nullptr;
#endif
    if (!converted || t.tm_year < 80) {
        dos_time = 0;
        dos_date = (1 << 5) | 1;
        return;
    }
    dos_time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    dos_date = static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

} // namespace vandrel::office
