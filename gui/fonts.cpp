#include "gui/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>
#include <QTextLayout>

#include <cmath>

namespace vandrel {

QFont songti(int point_size)
{
    QFont font;
    // Liberation Serif takes the Latin letters, since AR PL UMing's "l" reads as "1"; its digits
    // are half an em wide, as SimSun's are, so the measures stay those of SimSun.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Liberation Serif"),
                      QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    font.setStyleHint(QFont::Serif);
    font.setPointSize(point_size);
    return font;
}

QFont ui_font()
{
    QFont font = QGuiApplication::font();
    const QString own = QFontInfo(font).family();
    font.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"), own});
    return font;
}

QFont fixed_font()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The face the toolkit resolves its fixed-width name to; an alias such as "Monospace" is no family here.
    font.setFamilies({QFontInfo(font).family(), QStringLiteral("NSimSun"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("Noto Sans Mono CJK SC")});
    return font;
}

int text_width(const QFont& font, int count)
{
    return static_cast<int>(std::ceil(count * QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'))));
}

int text_height(const QFont& font, int count)
{
    // Chinese characters may come from a fallback face with taller lines: measure a laid-out line.
    QTextLayout layout(QStringLiteral("0汉"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return static_cast<int>(std::ceil(count * line.height()));
}

} // namespace vandrel
