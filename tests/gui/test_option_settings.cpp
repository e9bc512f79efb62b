// The menu "选项": one checkable entry per option, all off on a first start, remembered from one
// start to the next, and read by a command as the batch reads them.
#include "app/action.h"
#include "batch/options.h"
#include "test_app.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using vandrel::Options;
using vandrel::option_entries;
using vandrel::test::App;
using vandrel::test::on_command_thread;

namespace {

qsizetype option_index(bool vandrel::Options::*member)
{
    for (std::size_t i = 0; i < vandrel::option_entries.size(); ++i)
        if (vandrel::option_entries[i].member == member)
            return static_cast<qsizetype>(i);
    return -1;
}

// Each test starts with a settings folder of its own, as on a machine where the window never ran.
class OptionSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;

private slots:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home->path());
    }

    void entriesAreCheckableAndOffAtFirst()
    {
        App app;
        const QList<QAction*> entries = app.gui().optionMenu->actions();
        QCOMPARE(entries, app.gui().option_actions);
        QCOMPARE(entries.size(), qsizetype(option_entries.size()));
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i]->text().toStdString(), std::string(option_entries[std::size_t(i)].title));
            QVERIFY(entries[i]->isCheckable());
            QVERIFY(!entries[i]->isChecked());
        }
        QCOMPARE(entries[0]->text(), QStringLiteral("识别被拆开的字段"));
        Options read{true, true, true};
        on_command_thread([&] { read = app.ui().options(); });
        QVERIFY(read == Options{});
    }

    // Each entry alone, so that a mix-up of two options shows.
    void eachChoiceIsReadAndRememberedAcrossARestart()
    {
        for (std::size_t i = 0; i < option_entries.size(); ++i) {
            init();
            Options expected;
            expected.*(option_entries[i].member) = true;
            {
                App app;
                app.gui().option_actions[qsizetype(i)]->trigger();
                Options read;
                on_command_thread([&] { read = app.ui().options(); });
                QVERIFY2(read == expected, option_entries[i].flag.data());
            }
            App restarted;
            for (qsizetype j = 0; j < restarted.gui().option_actions.size(); ++j)
                QCOMPARE(restarted.gui().option_actions[j]->isChecked(), std::size_t(j) == i);
            Options read;
            on_command_thread([&] { read = restarted.ui().options(); });
            QVERIFY(read == expected);
            // Turned off again, it stays off.
            restarted.gui().option_actions[qsizetype(i)]->trigger();
        }
        App again;
        for (QAction* entry : again.gui().option_actions)
            QVERIFY(!entry->isChecked());
    }

    // A user who forgot an option left on sees it named after the start-up notice; with every
    // option off the pane starts with the notice alone.
    void theOptionsLeftOnAreNamedAtTheStart()
    {
        {
            App first;
            QCOMPARE(first.gui().info_window->toPlainText(), vandrel::startup_notice());
            // By place in the one table of options, whatever others come before them.
            first.gui().option_actions[option_index(&vandrel::Options::pdf)]->trigger();
            first.gui().option_actions[option_index(&vandrel::Options::combined)]->trigger();
        }
        App restarted;
        QCOMPARE(restarted.gui().info_window->toPlainText(),
                 vandrel::startup_notice() + QStringLiteral("当前已打开的选项：同时生成合并文档、同时生成 PDF\n"));
    }
};

} // namespace

QTEST_MAIN(OptionSettingsTest)
#include "test_option_settings.moc"
