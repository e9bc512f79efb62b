#pragma once
// The window's fonts and the measures of its field table: widths in characters and heights in
// lines, taken in the widget's own font.

#include <QFont>

namespace vandrel {

// "宋体" at point_size; where there is no SimSun, another Song (Ming) face with the same
// half-width digits and one-em lines, then any CJK serif or sans face.
QFont songti(int point_size);

// The font of the widgets the table leaves at the toolkit default: the toolkit's size in the
// face a Chinese desktop uses for its interface, else the toolkit's own face.
QFont ui_font();

// The toolkit's fixed-width font, with a fixed-width Song face for the Chinese characters it lacks.
QFont fixed_font();

// Pixel width of count characters ("0") in font.
int text_width(const QFont& font, int count);

// Pixel height of count lines of mixed Latin and Chinese text laid out in font.
int text_height(const QFont& font, int count);

} // namespace vandrel
