#pragma once

#include "batch/ui.h"

namespace vandrel {

// The main job behind "开始": one filled copy of the chosen template per data row of the
// chosen workbook, beside the template. Throws Failure.
void func_start(Ui& ui);

} // namespace vandrel
