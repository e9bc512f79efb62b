#pragma once
// The only operating-system specific code of the core: everything else uses std::filesystem
// with UTF-8 paths.

#include <filesystem>
#include <string>
#include <string_view>

namespace vandrel::office {

// A UTF-8 path text as a filesystem path, and back.
std::filesystem::path u8path(std::string_view utf8);
std::string path_text(const std::filesystem::path& path);

// The folder that holds the running executable, found from the operating system.
std::filesystem::path executable_folder();

// A fresh temporary file name in target's folder. Every temporary file of the program is named
// ".<target name>.vandrel-tmp-<random>", so a leftover one is easy to recognise.
std::filesystem::path temp_path_beside(const std::filesystem::path& target);

// Replaces target by source in one step (both in the same folder).
void atomic_replace(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace vandrel::office
