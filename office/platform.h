#pragma once
// The only operating-system specific code of the core: everything else uses std::filesystem
// with UTF-8 paths.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::office {

// A UTF-8 path text as a filesystem path, and back. On Windows a long path (from 248 UTF-16
// units) becomes its "\\?\" form, which the file calls take up to the file system's limit;
// path_text gives it back without that.
std::filesystem::path u8path(std::string_view utf8);
std::string path_text(const std::filesystem::path& path);

// A UTF-8 path text as a library that takes UTF-8 names should be given it: in the "\\?\" form
// on Windows when it is long; elsewhere as it is.
std::string system_path_text(std::string_view utf8);

// The name as the file system compares names: itself where letter case tells names apart; on
// Windows, each UTF-16 unit in upper case by the system's own table, as NTFS and FAT fold names
// ("Zhang" and "zhang", "ＡＢＣ" and "ａｂｃ" give one form).
std::string name_as_file_system_compares(std::string_view utf8);

// The folder that holds the running executable, found from the operating system.
std::filesystem::path executable_folder();

// Whether stream is a terminal (where output is read as it comes).
bool is_terminal(std::FILE* stream);

// The program's arguments after its name, in UTF-8. Windows hands main() its argv in the ANSI
// code page, so there they are taken from the UTF-16 command line instead.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Lets standard output and standard error carry UTF-8 bytes as written: on Windows they are
// switched to binary mode (no "\r" added before "\n") and a console is told to show UTF-8.
void use_utf8_standard_streams();

} // namespace vandrel::office
