#include "app/desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace vandrel {

namespace {

// UI thread only, like every call that reaches them.
bool recording = false;
QStringList recorded;

} // namespace

bool Desktop::open(const QString& path)
{
    if (recording) {
        recorded.append(path);
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void Desktop::recordOnly()
{
    recording = true;
}

QStringList Desktop::opened()
{
    return recorded;
}

} // namespace vandrel
