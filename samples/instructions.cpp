#include "samples/instructions.h"

#include "batch/show_info.h"

namespace vandrel {

std::string_view instructions_text()
{
    // Filled in with the samples.
    return "\n\n";
}

void open_shuoming(Ui& ui)
{
    show_info(ui, instructions_text());
}

} // namespace vandrel
