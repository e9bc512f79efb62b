#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vandrel {

bool load_qt_translations()
{
    // Owned by the application, which outlives every widget that is translated.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The window is Chinese whatever the desktop's language, so the locale is fixed too.
    // Qt's own folder on Linux; the portable Windows folder carries them beside the program.
    const QString name = QStringLiteral("qtbase_zh_CN");
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        !translator->load(name, QCoreApplication::applicationDirPath() + QStringLiteral("/translations"))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace vandrel
