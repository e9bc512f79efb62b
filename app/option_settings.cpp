#include "app/option_settings.h"

#include "batch/options.h"

#include <QSettings>
#include <QString>

namespace vandrel {

namespace {

// An INI file on every system (not the Windows registry), in the user's settings folder.
QSettings settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vandrel"), QStringLiteral("vandrel"));
}

QString key(const OptionEntry& entry)
{
    return QStringLiteral("options/") + QString::fromUtf8(entry.setting.data(), static_cast<qsizetype>(entry.setting.size()));
}

} // namespace

void remember_options(GUI& gui)
{
    const QSettings stored = settings();
    Options restored;
    for (qsizetype i = 0; i < gui.option_actions.size(); ++i) {
        const OptionEntry& entry = option_entries[static_cast<std::size_t>(i)];
        QAction* option = gui.option_actions[i];
        restored.*entry.member = stored.value(key(entry), false).toBool();
        option->setChecked(restored.*entry.member);
        QObject::connect(option, &QAction::toggled, option, [&entry](bool on) {
            QSettings changed = settings();
            changed.setValue(key(entry), on);
        });
    }
    // An option left on at the last start is easily forgotten: the pane names them.
    if (const std::string line = options_on_line(restored); !line.empty())
        gui.info_append(QString::fromStdString(line) + u'\n');
}

} // namespace vandrel
