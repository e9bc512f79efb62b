/*
 * Builds one pane line, title before message, and appends it whole.
 */
#include "batch/show_info.h"

namespace vandrel {

void show_info(Log& log, std::string_view info, std::string_view tit)
{
    std::string line;
    line.append(tit).append(info).push_back('\n');
    log.append(line);
}

} // namespace vandrel
