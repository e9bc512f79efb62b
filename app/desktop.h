#pragma once
// Files and folders opened with the desktop's own programs ("预览第一份", "打开输出文件夹").
// Tests only record what would have been opened, so no test ever starts a real program.

#include <QString>
#include <QStringList>

namespace vandrel {

class Desktop {
public:
    // Opens path (a file or a folder) with the program the desktop uses for it; false when
    // there is none. UI thread only.
    static bool open(const QString& path);

    // From now on nothing is opened: each call is recorded and succeeds.
    static void recordOnly();

    // The paths recorded so far.
    static QStringList opened();
};

} // namespace vandrel
