/*
 * Finds soffice, builds the arguments that start it headless on a profile folder passed as a file
 * URL, and words the line shown when it is missing. file_url exists only to feed
 * headless_arguments.
 */
#include "batch/libreoffice.h"

#include "office/child_process.h"
#include "office/platform.h"
#include "office/text.h"

#include <algorithm>
#include <system_error>

namespace vandrel::libreoffice {

namespace fs = std::filesystem;

namespace {

// LibreOffice takes its profile folder as a file URL.
std::string file_url(const fs::path& folder)
{
    std::string path = office::path_text(folder);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string url = path.starts_with('/') ? "file://" : "file:///";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters, digits and "/-._~:" pass as they are; every other byte, including each byte of
        // a multi-byte UTF-8 character, becomes "%" and the last two characters of hex4's text.
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            std::string_view("/-._~:").find(c) != std::string_view::npos)
            url += c;
        else
            url.append("%").append(office::hex4(byte).substr(2));
    }
    return url;
}

} // namespace

std::string find_soffice()
{
    std::string program = office::find_in_path("soffice");
#ifdef _WIN32
    // On Windows, when PATH has no soffice, the default install folder under ProgramFiles and then
    // ProgramFiles(x86) is tried; the first regular file found wins. The ASCII variable name is
    // widened byte by byte for _wgetenv.
    if (program.empty())
        for (const char* root : {"ProgramFiles", "ProgramFiles(x86)"})
            if (const wchar_t* folder = _wgetenv(std::wstring(root, root + std::char_traits<char>::length(root)).c_str())) {
                const fs::path candidate = fs::path(folder) / "LibreOffice" / "program" / "soffice.exe";
                std::error_code ec;
                if (fs::is_regular_file(candidate, ec)) {
                    program = office::path_text(candidate);
                    break;
                }
            }
#endif
    return program;
}

std::vector<std::string> headless_arguments(const fs::path& profile)
{
    return {"-env:UserInstallation=" + file_url(profile), "--headless", "--invisible", "--nologo", "--norestore",
            "--nolockcheck"};
}

std::string missing_line(std::string_view purpose, [[maybe_unused]] std::string_view package)
{
#ifdef _WIN32
    // package names a Debian package, so only the non-Windows line uses it.
    return std::string(purpose) + "需要 LibreOffice：请从 https://zh-cn.libreoffice.org 下载安装";
#else
    return std::string(purpose) + "需要 LibreOffice：sudo apt install " + std::string(package);
#endif
}

} // namespace vandrel::libreoffice
