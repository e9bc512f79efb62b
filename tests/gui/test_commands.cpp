// The controller and the Qt side of the core's window interface: calls carried out by the UI
// thread for command threads, show_info, func_push, func_quit, one thread per activation.
#include "app/action.h"
#include "app/choosers.h"
#include "app/desktop.h"
#include "batch/errors.h"
#include "batch/show_info.h"
#include "samples/instructions.h"
#include "samples/samples.h"
#include "test_app.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using vandrel::Action;
using vandrel::GUI;
using vandrel::test::App;
using vandrel::test::on_command_thread;

namespace {

// What a UI call threw on the command thread.
enum class Outcome { returned, closed, other };

// Runs the call and sorts how it ended: a normal return, UiClosed for a window that is gone, or
// anything else; catching everything keeps a stray exception from escaping the command thread,
// where it would end the process.
Outcome outcome_of(const std::function<void()>& call)
{
    try {
        call();
        return Outcome::returned;
    } catch (const vandrel::UiClosed&) {
        return Outcome::closed;
    } catch (...) {
        return Outcome::other;
    }
}

// The exact line func_push leaves in the pane: "#", 18 dashes, the message, 23 dashes and a line
// feed.
const QString clear_line =
    QStringLiteral("#") + QString(18, u'-') + QStringLiteral("已清空历史信息显示") + QString(23, u'-') + u'\n';

} // namespace

// Most slots build a fresh App, so a window that one test destroys or fills never reaches the
// next.
class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other slot, so the empty answer list is in place for all of them.
    void initTestCase()
    {
        // A stray chooser must never open a real dialog here.
        vandrel::FileChooser::setNextAnswers({});
    }

    void showInfoThroughTheWindow()
    {
        // Pairs a body that logs through the core's interface with the exact pane text it must
        // produce.
        const struct {
            std::function<void(vandrel::Log&)> log;
            QString pane;
        } cases[] = {
            {[](vandrel::Log& ui) { vandrel::show_info(ui, "abc"); }, QStringLiteral("#abc\n")},
            // A leading line feed leaves "#" alone on its line; inner lines get no prefix.
            {[](vandrel::Log& ui) { vandrel::show_info(ui, "\n说明\n"); }, QStringLiteral("#\n说明\n\n")},
            {[](vandrel::Log& ui) { vandrel::show_info(ui, "第一行\n第二行"); }, QStringLiteral("#第一行\n第二行\n")},
            {[](vandrel::Log& ui) { vandrel::show_info(ui, 42); }, QStringLiteral("#42\n")},
            {[](vandrel::Log& ui) { vandrel::show_info(ui, -7L); }, QStringLiteral("#-7\n")},
            {[](vandrel::Log& ui) { vandrel::show_info(ui, std::size_t(18446744073709551615u)); },
             QStringLiteral("#18446744073709551615\n")},
            {[](vandrel::Log& ui) {
                 vandrel::show_info(ui, "一");
                 vandrel::show_info(ui, "二");
                 vandrel::show_info(ui, "三");
             },
             QStringLiteral("#一\n#二\n#三\n")},
        };
        // Each case gets its own window, and the start-up notice is cleared first, so the
        // comparison sees only that case's lines; the body runs on a command thread, so show_info
        // takes the path through the UI thread.
        for (const auto& c : cases) {
            App app;
            app.gui().info_clear();
            on_command_thread([&] { c.log(app.ui()); });
            QCOMPARE(app.pane(), c.pane);
        }
    }

    void appendKeepsTheNoticeAndScrollsToTheEnd()
    {
        App app;
        const QString notice = app.gui().show_str;
        // Two hundred lines are enough to overflow the pane, so the scroll bar gets a maximum
        // above zero and its value can show it followed the end.
        on_command_thread([&] {
            for (int i = 0; i < 200; ++i)
                vandrel::show_info(app.ui(), i);
        });
        // The notice stays at the top and the lines follow in the order they were logged.
        QVERIFY(app.pane().startsWith(notice + QStringLiteral("#0\n#1\n")));
        QVERIFY(app.pane().endsWith(QStringLiteral("#198\n#199\n")));
        QScrollBar* bar = app.gui().info_window->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // Repainting is deferred while lines pour in, never left off.
        QTRY_VERIFY(app.gui().info_window->updatesEnabled());
    }

    // The first reads see the placeholder prompts and the default date format; after the label and
    // the combo change, the second reads see the new values, so each read looks at the window when
    // it is made.
    void readsTheWindow()
    {
        App app;
        std::string word, excel, format;
        on_command_thread([&] {
            word = app.ui().word_path();
            excel = app.ui().excel_path();
            format = app.ui().date_format();
        });
        QCOMPARE(QString::fromStdString(word), QStringLiteral("请选择 Word 文件路径"));
        QCOMPARE(QString::fromStdString(excel), QStringLiteral("请选择 Excel 文件路径"));
        QCOMPARE(QString::fromStdString(format), QStringLiteral("yyyy年mm月dd日"));

        app.gui().word_change_textshow(QStringLiteral("C:/报告/工资表.docx"));
        // Index 12 of the date combo is the hour and minute format, as the expected text below
        // shows.
        app.gui().lb_re_date_Combo->setCurrentIndex(12);
        on_command_thread([&] {
            word = app.ui().word_path();
            format = app.ui().date_format();
        });
        QCOMPARE(QString::fromStdString(word), QStringLiteral("C:/报告/工资表.docx"));
        QCOMPARE(QString::fromStdString(format), QStringLiteral("HH:MM(如12:32)"));
    }

    void callFromTheUiThreadRunsAtOnce()
    {
        // A blocking queued call to its own thread would deadlock; this must return.
        App app;
        app.gui().info_clear();
        // Called on the test's own thread, which is the UI thread, with no command thread in
        // between.
        vandrel::show_info(app.ui(), "direct");
        QCOMPARE(app.pane(), QStringLiteral("#direct\n"));
    }

    void destroyedWindowEndsTheCall()
    {
        App app;
        // Deleting through the QPointer nulls it, so App's destructor later deletes a null
        // pointer, which does nothing.
        delete app.root.data();
        QVERIFY(app.root.isNull());
        Outcome seen = Outcome::returned;
        on_command_thread([&] { seen = outcome_of([&] { vandrel::show_info(app.ui(), "late"); }); });
        QCOMPARE(seen, Outcome::closed);
        // The same holds for a call made on the UI thread itself.
        QCOMPARE(outcome_of([&] { (void)app.ui().word_path(); }), Outcome::closed);
    }

    void callDroppedByAStoppedLoopIsNotASuccess()
    {
        // As when the loop has quit: the queued call is discarded unrun, yet the wait returns.
        // (A pane line waits for nothing; the command ends at its next call that waits.)
        App app;
        const QString before = app.pane();
        std::atomic<bool> done = false;
        Outcome seen = Outcome::returned;
        // The command blocks in word_path until its queued call is answered or dropped.
        std::thread command([&] {
            seen = outcome_of([&] { (void)app.ui().word_path(); });
            done = true;
        });
        while (!done) {
            // Removal is repeated because the call may be posted after any one pass; the loop ends
            // only once the command's wait has returned, which must then report closed, not a
            // result.
            QCoreApplication::removePostedEvents(app.ui().context());
            std::this_thread::yield();
        }
        command.join();
        QCOMPARE(seen, Outcome::closed);
        QCOMPARE(app.pane(), before);
    }

    // A Failure thrown inside on_ui on the UI thread comes out on the command thread with its
    // message, and a later call still works.
    void failureInsideACallReachesTheCommand()
    {
        App app;
        std::string message;
        on_command_thread([&] {
            try {
                app.ui().on_ui([](GUI&) -> int { throw vandrel::Failure("模板文件无法打开"); });
            } catch (const vandrel::Failure& e) {
                message = e.what();
            }
        });
        QCOMPARE(QString::fromStdString(message), QStringLiteral("模板文件无法打开"));
        on_command_thread([&] { vandrel::show_info(app.ui(), "still here"); });
        QVERIFY(app.pane().endsWith(QStringLiteral("#still here\n")));
    }

    void funcPushClearsThePane()
    {
        App app;
        // From the UI thread this line goes in at once, so it is in the pane before func_push
        // runs.
        vandrel::show_info(app.ui(), "old line");
        on_command_thread([&] { app.action->func_push(); });
        QCOMPARE(app.pane(), clear_line);
    }

    void funcPushIsTwoCalls()
    {
        // A line from another command that reaches the UI thread between the deletion and the
        // clear message stays above the message.
        struct Between : QObject {
            GUI* gui = nullptr;
            int calls = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                // The filter runs before the event is delivered, so on the second call the line
                // lands after the deletion and ahead of the clear message.
                if (event->type() == QEvent::MetaCall && ++calls == 2)
                    gui->info_append(QStringLiteral("#批次行\n"));
                return false;
            }
        } between;
        App app;
        between.gui = &app.gui();
        // The queued calls of the UI interface are posted to this context object, so the filter
        // sees each of them.
        app.ui().context()->installEventFilter(&between);
        on_command_thread([&] { app.action->func_push(); });
        // The clear line's call may still be on its way when the command has ended.
        QTRY_COMPARE(between.calls, 2);
        // Removed before pane() so that no later event posted to the context is counted.
        app.ui().context()->removeEventFilter(&between);
        QCOMPARE(app.pane(), QStringLiteral("#批次行\n") + clear_line);
    }

    void funcQuitDestroysTheWindow()
    {
        App app;
        // The window may go only after the command has returned, hence the retried check; the next
        // command must end without reaching the deleted window.
        on_command_thread([&] { app.action->func_quit(); });
        QTRY_VERIFY(app.root.isNull());
        // A command afterwards ends quietly instead of touching the dead window.
        on_command_thread([&] { app.action->func_push(); });
    }

    void commandFailureIsShownInThePane()
    {
        App app;
        // Neither path exists, so the batch fails; the last non-empty line must carry the error
        // prefix, and VERIFY2 prints that line if it does not.
        app.gui().word_change_textshow(QStringLiteral("/nonexistent/模板.docx"));
        app.gui().excel_change_textshow(QStringLiteral("/nonexistent/数据.xlsx"));
        on_command_thread([&] { app.action->func_start(); });
        const QStringList lines = app.pane().split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.last().startsWith(QStringLiteral("#运行出错：")), qPrintable(lines.last()));
    }

    void threadGuiCatchesWhatACommandThrows()
    {
        // Unwinding runs destructors only when the exception is caught: an uncaught one ends the process.
        std::atomic<bool> unwound = false;
        struct Mark {
            std::atomic<bool>& flag;
            ~Mark() { flag = true; }
        };
        // The flag is set only by Mark's destructor, so it turning true shows the thread caught
        // the exception and unwound the stack instead of ending the process.
        Action::thread_gui([&] {
            Mark mark{unwound};
            throw std::runtime_error("boom");
        });
        QTRY_VERIFY(unwound);
    }

    void manyQuickActivationsStartThatManyThreads()
    {
        constexpr int presses = 40;
        std::mutex mutex;
        std::condition_variable changed;
        std::set<std::thread::id> threads;
        int waiting = 0;
        int finished = 0;
        bool release = false;
        // Each command records its thread, counts itself as waiting, then blocks until release;
        // run on the clicking thread, the first one would block the test for good, so the presses
        // returning at all shows each ran elsewhere.
        auto command = [&] {
            std::unique_lock lock(mutex);
            threads.insert(std::this_thread::get_id());
            ++waiting;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            ++finished;
            changed.notify_all();
        };
        auto nothing = [] {};
        QMainWindow root;
        // The fifth callback is the one Button_push runs; the other nine do nothing.
        GUI gui(&root, &Action::thread_gui, nothing, nothing, nothing, command, nothing, nothing, nothing, nothing, nothing);

        for (int i = 0; i < presses; ++i)
            gui.Button_push->click();

        // Every press returned at once, and all the commands are running side by side.
        std::unique_lock lock(mutex);
        // The wait is bounded at 60 seconds so a missing thread fails the test instead of hanging
        // it.
        const bool all_started = changed.wait_for(lock, std::chrono::seconds(60), [&] { return waiting == presses; });
        // Release is set even when not all started, and the test waits for every started command
        // to finish so none still uses these locals after return.
        release = true;
        changed.notify_all();
        changed.wait(lock, [&] { return finished == waiting; });
        QVERIFY(all_started);
        // Forty distinct ids: one thread per press, none of them the test's own.
        QCOMPARE(int(threads.size()), presses);
        QVERIFY(!threads.contains(std::this_thread::get_id()));
    }

    void everyControlRunsItsCommand()
    {
        App app;
        GUI& gui = app.gui();
        const QList<QAction*> entries = gui.fileMenu->actions();
        // b2 takes the first answer as the template and b1 the second as the workbook, so the
        // clicks must come in this order.
        vandrel::FileChooser::setNextAnswers({QStringLiteral("/tmp/报告/工资表.docx"), QStringLiteral("/tmp/报告/数据.xlsx")});

        gui.b2->click();
        QTRY_COMPARE(gui.word_text, QStringLiteral("/tmp/报告/工资表.docx"));
        gui.b1->click();
        QTRY_COMPARE(gui.excel_text, QStringLiteral("/tmp/报告/数据.xlsx"));
        entries[2]->trigger();
        QTRY_VERIFY(app.pane().endsWith(QString::fromUtf8(vandrel::instructions_text().data(),
                                                          qsizetype(vandrel::instructions_text().size())) +
                                        u'\n'));
        gui.Button_push->click();
        QTRY_COMPARE(app.pane(), clear_line);
        // The chosen paths are never created, so the batch ends in the error line.
        gui.Button_Serch->click();
        QTRY_VERIFY(app.pane().contains(QStringLiteral("#运行出错：")));
        // Quit comes last, since every control above needs the window.
        gui.Button_quit->click();
        QTRY_VERIFY(app.root.isNull());
    }

    // "预览第一份" opens the first row's document from a temporary folder; "打开输出文件夹" the
    // template's folder. Neither writes anything beside the template.
    void previewAndOutputFolderAreOpenedOnTheDesktop()
    {
        // From here on the desktop only records the paths it is asked to open, read back through
        // opened().
        vandrel::Desktop::recordOnly();
        QTemporaryDir dir;
        App app;
        const QList<QAction*> entries = app.gui().fileMenu->actions();
        // With nothing chosen, each entry logs both requests, in opposite orders, and opens
        // nothing.
        entries[4]->trigger();
        QTRY_VERIFY(app.pane().endsWith(QStringLiteral("#请选择Word文件\n#请选择Excel文件\n")));
        entries[5]->trigger();
        QTRY_VERIFY(app.pane().endsWith(QStringLiteral("#请选择Excel文件\n#请选择Word文件\n")));
        QVERIFY(vandrel::Desktop::opened().isEmpty());

        // The samples are written into the temporary folder and then chosen as template and
        // workbook.
        on_command_thread([&] { vandrel::make_muban(app.ui(), dir.path().toStdString()); });
        app.gui().word_change_textshow(dir.filePath(QStringLiteral("示例word模板.docx")));
        app.gui().excel_change_textshow(dir.filePath(QStringLiteral("示例excel替换信息表.xlsx")));
        // Hidden files are listed too, so a lock or temporary file left beside the template would
        // change the list.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        entries[4]->trigger();
        QTRY_COMPARE(vandrel::Desktop::opened().size(), 1);
        const QString preview = vandrel::Desktop::opened().first();
        // The preview takes the template's name plus the first row's value, lies outside the
        // template's folder and exists; its folder is removed afterwards.
        QVERIFY2(preview.endsWith(QStringLiteral("/示例word模板-李四.docx")), qPrintable(preview));
        QVERIFY(!preview.startsWith(dir.path()));
        QVERIFY(QFileInfo::exists(preview));
        QVERIFY(app.pane().endsWith(QStringLiteral("#预览文件：") + preview + u'\n'));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
        QDir(QFileInfo(preview).path()).removeRecursively();

        entries[5]->trigger();
        QTRY_COMPARE(vandrel::Desktop::opened().size(), 2);
        // The output folder is the template's folder, given with a trailing slash.
        QCOMPARE(vandrel::Desktop::opened().last(), dir.path() + u'/');
    }
};

// Creates the application object the widgets need, then runs each private slot in turn.
QTEST_MAIN(CommandsTest)
#include "test_commands.moc"
