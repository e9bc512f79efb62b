#include "batch/show_info.h"

namespace vandrel {

void show_info(Ui& ui, std::string_view info, std::string_view tit)
{
    std::string line;
    line.reserve(tit.size() + info.size() + 1);
    line.append(tit).append(info).push_back('\n');
    ui.append(line);
}

} // namespace vandrel
