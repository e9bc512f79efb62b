#include "batch/show_info.h"

namespace vandrel {

void show_info(Log& log, std::string_view info, std::string_view tit)
{
    // One buffer per thread: the batch logs dozens of lines per document.
    thread_local std::string line;
    line.clear();
    line.append(tit).append(info).push_back('\n');
    log.append(line);
}

} // namespace vandrel
