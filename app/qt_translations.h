#pragma once
// Qt's own texts in the window (the file dialog, the text boxes' context menus) in Simplified
// Chinese like everything else in it, from the translations that Qt installs.

namespace vandrel {

// Installs Qt's Simplified-Chinese translation of qtbase into the running application; false
// when Qt's translations folder does not hold it (Qt's texts then stay English).
bool load_qt_translations();

} // namespace vandrel
