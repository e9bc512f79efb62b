#pragma once

#include "batch/ui.h"

namespace vandrel {

// The main job behind "开始": one filled copy of the chosen template per data row of the
// chosen workbook, beside the template. Throws Failure.
void func_start(Ui& ui);
// The same with that many rows made at once on worker threads (0: one per core, as the window
// runs it); documents and pane lines still come strictly in row order.
void func_start(Ui& ui, unsigned workers);

} // namespace vandrel
