#pragma once
// The only operating-system specific code of the core: everything else uses std::filesystem
// with UTF-8 paths.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vandrel::office {

// A UTF-8 path text as a filesystem path, and back.
std::filesystem::path u8path(std::string_view utf8);
std::string path_text(const std::filesystem::path& path);

// The folder that holds the running executable, found from the operating system.
std::filesystem::path executable_folder();

// Whether stream is a terminal (where output is read as it comes).
bool is_terminal(std::FILE* stream);

} // namespace vandrel::office
