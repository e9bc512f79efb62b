#pragma once

#include "batch/log.h"

#include <string_view>

namespace vandrel {

// The instructions text, beginning and ending with a line feed.
std::string_view instructions_text();

// Shows the instructions in the info pane in one call.
void open_shuoming(Log& log);

} // namespace vandrel
