#pragma once

#include <string>
#include <string_view>

namespace vandrel {

// What to tell a user who chose path as the template, when its file name begins with "~$": the
// lock file Word keeps beside an open document, which is no template. Names the original when
// exactly one file of the folder can be it; empty for any other name.
std::string word_lock_file_message(std::string_view path);

} // namespace vandrel
