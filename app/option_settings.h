#pragma once
// The options of the menu "选项" are remembered from one start of the window to the next.

#include "gui/gui.h"

namespace vandrel {

// Checks the entries of gui's option menu as the user left them (all off on a first start),
// names those that are on in the info pane after the start-up notice, and keeps every later
// change in the user's settings file.
void remember_options(GUI& gui);

} // namespace vandrel
