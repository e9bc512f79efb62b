#pragma once
// The only operating-system specific code of the core: everything else uses std::filesystem
// with UTF-8 paths.

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace vandrel::office {

// A UTF-8 path text as a filesystem path, and back.
std::filesystem::path u8path(std::string_view utf8);
std::string path_text(const std::filesystem::path& path);

// The folder that holds the running executable, found from the operating system.
std::filesystem::path executable_folder();

// Whether stream is a terminal (where output is read as it comes).
bool is_terminal(std::FILE* stream);

// Asks for the heap to be backed by large (2 MB) pages where the system gives them (Linux,
// transparent huge pages on "always" or "madvise"). A batch touches each page of its memory once
// or a few times, and on a virtual machine the fault of a 4 KB page costs about 10 µs: several
// hundred of them made 4-5 % of a thousand-row batch. Call it first thing in main, before any
// thread starts; true when the advice was given.
bool use_large_memory_pages();

// A fresh temporary file name in target's folder. Every temporary file of the program is named
// ".<target name>.vandrel-tmp-<random>", so a leftover one is easy to recognise.
std::filesystem::path temp_path_beside(const std::filesystem::path& target);

// Replaces target by source in one step (both in the same folder).
void atomic_replace(const std::filesystem::path& source, const std::filesystem::path& target);

// Files without a name until they are complete, where the system has them (Linux): a program
// that dies while writing one leaves nothing behind. unnamed_file_open gives a handle to a new
// file in folder, or -1 when the system or the file system has no such files (or refuses it:
// the caller then writes a named temporary file, which gives the reason).
int unnamed_file_open(const std::filesystem::path& folder);
// Writes all of pieces, one after another; false with code set on failure.
bool file_write_all(int handle, std::span<const std::string_view> pieces, std::error_code& code);
// Gives the file the name target; false with code set on failure (file_exists when target is
// taken: a name is never replaced here).
bool unnamed_file_link(int handle, const std::filesystem::path& target, std::error_code& code);
void file_close(int handle);

} // namespace vandrel::office
