#pragma once

#include <string>
#include <string_view>

namespace vandrel {

// What to tell a user who chose path as the template, when its file name begins with "~$": the
// lock file Word keeps beside an open document, which is no template. Names the original when
// exactly one file of the folder can be it; empty for any other name.
std::string word_lock_file_message(std::string_view path);

// The "提示：" line for the file at path (called what: "模板" or "Excel 文件"), when a lock file
// beside it says another program has it open ("~$" from Word, Excel and WPS, ".~lock.…#" from
// LibreOffice): what is read is what was last saved. Empty when there is none.
std::string open_elsewhere_hint(std::string_view path, std::string_view what);

} // namespace vandrel
