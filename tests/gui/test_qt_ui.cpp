// The window's side of the core's interface: pane lines queued and shown in one insertion per
// repaint interval. A batch in the window shows what vandrel-batch writes, line for line; each
// thread's lines keep their order; a call that waits sees its own thread's lines in the pane
// first, and waits for no other thread's; lines the pane would push out at once are dropped
// before they are shown; "清空显示" also takes the lines still on their way; a full queue holds
// its writer back, and the window's end frees it; quitting mid-batch ends the program cleanly.
#include "app/action.h"
#include "app/choosers.h"
#include "batch/show_info.h"
#include "batch/log.h"
#include "samples/samples.h"
#include "test_app.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <xlsxwriter.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using vandrel::GUI;
using vandrel::test::App;
using vandrel::test::on_command_thread;

namespace {

const QString done_line = QStringLiteral("#------------程序运行完成---------------\n");
const QString clear_line =
    QStringLiteral("#") + QString(18, u'-') + QStringLiteral("已清空历史信息显示") + QString(23, u'-') + u'\n';

// The sample template and a workbook of rows rows for it in folder, named as the window's
// choosers expect them. Two names repeat, so the batch has a hint to repeat at its end; with
// bad_row, that row's name cannot be a file name and the batch fails there.
bool write_pair(const QString& folder, int rows, int bad_row)
{
    vandrel::HeldLog silent(vandrel::HeldLog::Keep::nothing);
    vandrel::make_muban(silent, folder.toStdString());
    const std::string path = (folder + QStringLiteral("/数据.xlsx")).toStdString();
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (!workbook)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "替换信息");
    const char* keys[] = {"哦名称哦", "哦金额哦", "哦落款日期哦", "哦说明哦", "哦举例一哦", "哦举例二哦"};
    for (lxw_col_t c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 0, c, keys[c], nullptr);
    for (int r = 1; r <= rows; ++r) {
        std::string name = "员工" + std::to_string(r % 1000 == 7 ? 7 : r);
        if (r == bad_row)
            name = "甲/乙";
        const std::string values[] = {name, std::to_string(r * 37), "5月" + std::to_string(r % 28 + 1) + "日",
                                      "第" + std::to_string(r) + "行的说明", "举例一", "举例二"};
        for (lxw_col_t c = 0; c < 6; ++c)
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r), c, values[c].c_str(), nullptr);
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

QString template_in(const QString& folder)
{
    return folder + QStringLiteral("/示例word模板.docx");
}

QString workbook_in(const QString& folder)
{
    return folder + QStringLiteral("/数据.xlsx");
}

// What vandrel-batch writes to standard output for the pair in folder, that folder's name
// written as shown_folder.
QString batch_output(const QString& folder, const QString& shown_folder)
{
    QProcess batch;
    batch.start(QStringLiteral(VANDREL_BATCH), {template_in(folder), workbook_in(folder)});
    if (!batch.waitForFinished(120000))
        return QStringLiteral("vandrel-batch did not end");
    return QString::fromUtf8(batch.readAllStandardOutput()).replace(folder, shown_folder);
}

// Cuts off the first call queued to the object it filters: a line's own way to the pane, in the
// tests that make sure only something else can have shown it.
struct DropFirstCall : QObject {
    bool dropped = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MetaCall || dropped)
            return false;
        dropped = true;
        return true;
    }
};

// The pane's lines, without the final line feed's empty one.
QStringList lines_of(const QString& text)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class QtUiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A stray chooser must never open a real dialog here.
        vandrel::FileChooser::setNextAnswers({});
    }

    void batchShowsWhatVandrelBatchWrites_data()
    {
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("bad_row");
        QTest::newRow("every line kept") << 10000000 << 0;
        QTest::newRow("the last 500 lines kept") << 500 << 0;
        QTest::newRow("a failing batch, the last 500 lines kept") << 500 << 2500;
    }

    void batchShowsWhatVandrelBatchWrites()
    {
        QFETCH(int, kept);
        QFETCH(int, bad_row);
        QTemporaryDir window_dir, batch_dir;
        QVERIFY(window_dir.isValid() && batch_dir.isValid());
        constexpr int rows = 3000;
        QVERIFY(write_pair(window_dir.path(), rows, bad_row));
        QVERIFY(write_pair(batch_dir.path(), rows, bad_row));
        const QStringList expected = lines_of(batch_output(batch_dir.path(), window_dir.path()));
        QVERIFY2(expected.size() > 10000, qPrintable(expected.join(u'\n').left(2000)));

        App app;
        GUI& gui = app.gui();
        gui.info_lines_kept = kept;
        vandrel::FileChooser::setNextAnswers({template_in(window_dir.path()), workbook_in(window_dir.path())});
        gui.b2->click();
        QTRY_COMPARE(gui.word_text, template_in(window_dir.path()));
        gui.b1->click();
        QTRY_COMPARE(gui.excel_text, workbook_in(window_dir.path()));
        on_command_thread([&] { app.ui().clear_info(); });

        gui.Button_Serch->click();
        const QString end = bad_row ? QStringLiteral("#运行出错：") : done_line;
        QTRY_VERIFY_WITH_TIMEOUT(app.pane().contains(end), 120000);
        const QStringList shown = lines_of(app.pane());
        if (kept >= expected.size()) {
            QCOMPARE(shown, expected);
        } else {
            QCOMPARE(shown.first(), vandrel::dropped_lines_notice(kept));
            QCOMPARE(shown.mid(1), expected.mid(expected.size() - kept));
        }
        // The batch's hints are repeated at its end, so the kept lines hold them.
        QVERIFY(shown.last(4).join(u'\n').contains(QStringLiteral("#提示：")));
        QVERIFY(shown.last().startsWith(end.trimmed()));
    }

    void eachThreadsLinesKeepTheirOrder()
    {
        App app;
        app.gui().info_clear();
        constexpr int threads = 4;
        constexpr int lines = 5000;
        on_command_thread([&] {
            std::vector<std::thread> writers;
            for (int t = 0; t < threads; ++t)
                writers.emplace_back([&app, t] {
                    for (int i = 0; i < lines; ++i)
                        vandrel::show_info(app.ui(), std::to_string(t) + ":" + std::to_string(i));
                });
            for (std::thread& w : writers)
                w.join();
        });
        int next[threads] = {};
        for (const QString& line : lines_of(app.pane())) {
            const QStringList parts = line.mid(1).split(u':');
            QCOMPARE(parts.size(), 2);
            const int t = parts[0].toInt();
            QCOMPARE(parts[1].toInt(), next[t]);
            ++next[t];
        }
        for (int t = 0; t < threads; ++t)
            QCOMPARE(next[t], lines);
    }

    void aCallThatWaitsSeesItsLinesInThePane()
    {
        // Each call is made after one line whose own way to the pane is cut off: only the call
        // itself can have put the line there.
        const struct {
            const char* name;
            std::function<void(vandrel::QtUi&)> call;
        } cases[] = {
            {"word_path", [](vandrel::QtUi& ui) { (void)ui.word_path(); }},
            {"excel_path", [](vandrel::QtUi& ui) { (void)ui.excel_path(); }},
            {"date_format", [](vandrel::QtUi& ui) { (void)ui.date_format(); }},
            {"set_word_path", [](vandrel::QtUi& ui) { ui.set_word_path("/tmp/模板.docx"); }},
            {"set_excel_path", [](vandrel::QtUi& ui) { ui.set_excel_path("/tmp/数据.xlsx"); }},
            {"flush", [](vandrel::QtUi& ui) { ui.flush(); }},
            {"on_ui", [](vandrel::QtUi& ui) { ui.on_ui([](GUI&) { return 0; }); }},
        };
        for (const auto& c : cases) {
            App app;
            app.gui().info_clear();
            DropFirstCall drop;
            app.ui().context()->installEventFilter(&drop);
            on_command_thread([&] {
                vandrel::show_info(app.ui(), "先写的一行");
                c.call(app.ui());
            });
            app.ui().context()->removeEventFilter(&drop);
            QVERIFY2(drop.dropped, c.name);
            QVERIFY2(app.gui().info_window->toPlainText() == QStringLiteral("#先写的一行\n"), c.name);
        }
    }

    void aCallWaitsOnlyForItsOwnThreadsLines()
    {
        // A chooser pressed while a batch pours lines out is served without waiting for them.
        DropFirstCall drop;
        App app;
        app.gui().info_clear();
        app.ui().context()->installEventFilter(&drop);
        // The batch's thread lives on meanwhile, so that no other thread can take its id.
        std::atomic<bool> queued = false, release = false;
        std::thread batch([&] {
            vandrel::show_info(app.ui(), "批次行");
            queued = true;
            while (!release)
                std::this_thread::yield();
        });
        while (!queued)
            std::this_thread::yield();
        std::string format;
        on_command_thread([&] { format = app.ui().date_format(); });
        release = true;
        batch.join();
        QCOMPARE(QString::fromStdString(format), QStringLiteral("yyyy年mm月dd日"));
        QCOMPARE(app.gui().info_window->toPlainText(), QString());
        app.ui().context()->removeEventFilter(&drop);
        QCOMPARE(app.pane(), QStringLiteral("#批次行\n"));
    }

    void clearTakesTheLinesOnTheirWayToo()
    {
        App app;
        // More than the pane keeps, so the oldest are dropped on their way, which the clear
        // must not report. The queue's own call to the UI thread is cut off: the lines are
        // still on their way when "清空显示" is pressed.
        app.gui().info_lines_kept = 1000;
        on_command_thread([&] { app.ui().flush(); });
        DropFirstCall drop;
        app.ui().context()->installEventFilter(&drop);
        std::thread writer([&] {
            for (int i = 0; i < 20000; ++i)
                vandrel::show_info(app.ui(), "清空前的行");
        });
        writer.join();
        QVERIFY(!app.gui().info_window->toPlainText().contains(QStringLiteral("清空前的行")));
        app.gui().Button_push->click();
        QTRY_VERIFY(app.gui().info_window->toPlainText().isEmpty());
        app.ui().context()->removeEventFilter(&drop);
        QVERIFY(drop.dropped);
        QCOMPARE(app.pane(), clear_line);
        on_command_thread([&] { vandrel::show_info(app.ui(), "清空后的行"); });
        QCOMPARE(app.pane(), clear_line + QStringLiteral("#清空后的行\n"));
    }

    void linesPastTheBoundAreDroppedBeforeTheyAreShown()
    {
        // Written while the UI thread serves nothing: far more than the pane keeps is queued.
        App app;
        app.gui().info_lines_kept = 1000;
        on_command_thread([&] { app.ui().clear_info(); });
        std::thread writer([&] {
            for (int i = 0; i < 200000; ++i)
                vandrel::show_info(app.ui(), i);
        });
        writer.join();
        const QStringList shown = lines_of(app.pane());
        QCOMPARE(shown.size(), 1001);
        QCOMPARE(shown.first(), vandrel::dropped_lines_notice(1000));
        QCOMPARE(shown[1], QStringLiteral("#199000"));
        QCOMPARE(shown.last(), QStringLiteral("#199999"));
    }

    void aFullQueueHoldsItsWriterUntilTheWindowGoes()
    {
        // Lines so long that the queue's size, not the pane's bound, is what stops the writer.
        App app;
        std::atomic<long> written = 0;
        std::atomic<bool> closed = false;
        std::thread writer([&] {
            const std::string line(100000, 'x');
            try {
                for (;;) {
                    vandrel::show_info(app.ui(), line);
                    ++written;
                }
            } catch (const vandrel::UiClosed&) {
                closed = true;
            }
        });
        // The UI thread takes nothing meanwhile: the writer stops once the queue is full.
        long seen = -1;
        while (seen != written) {
            seen = written;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        QVERIFY2(written < 1000, "the queue kept growing");
        delete app.root.data();
        writer.join();
        QVERIFY(closed);
    }

    void quittingMidBatchEndsTheProgram()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        constexpr int rows = 3000;
        QVERIFY(write_pair(dir.path(), rows, 0));
        // Several runs, since the batch is at a different point each time.
        for (int run = 0; run < 3; ++run) {
            QProcess probe;
            probe.start(QStringLiteral(QUIT_PROBE),
                        {QStringLiteral("batch"), template_in(dir.path()), workbook_in(dir.path())});
            QVERIFY(probe.waitForStarted());
            QVERIFY2(probe.waitForFinished(60000), "the program did not end");
            const QByteArray errors = probe.readAllStandardError();
            QVERIFY2(probe.exitStatus() == QProcess::NormalExit, errors.constData());
            QVERIFY2(probe.exitCode() == 0, errors.constData());
            QVERIFY(probe.readAllStandardOutput().startsWith("probe-started"));
        }
        // No run got to the end of the batch.
        const QStringList made = QDir(dir.path()).entryList({QStringLiteral("示例word模板-员工*.docx")}, QDir::Files);
        QVERIFY2(made.size() < rows, qPrintable(QString::number(made.size())));
    }
};

QTEST_MAIN(QtUiTest)
#include "test_qt_ui.moc"
