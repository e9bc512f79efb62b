#pragma once

#include "batch/row_selection.h"
#include "batch/ui.h"

#include <string>

namespace vandrel {

// The main job behind "开始": one filled copy of the chosen template per data row of the
// chosen workbook, beside the template. Throws Failure.
void func_start(Ui& ui);
// The same with that many rows made at once on worker threads (0: one per core, as the window
// runs it); documents and pane lines still come strictly in row order.
void func_start(Ui& ui, unsigned workers);
// The same for the chosen rows only, each named as the whole run names it.
void func_start(Ui& ui, unsigned workers, const RowSelection& rows);

// "预览第一份": the first data row's document alone, in a new temporary folder and not beside
// the template; returns its path, or empty when there is none (then the pane says why).
std::string make_preview(Ui& ui);

} // namespace vandrel
