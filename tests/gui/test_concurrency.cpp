// The window under quick, overlapping commands: "开始" pressed twenty times on the same pair,
// and "开始" with "清空显示" and the two choosers (answers scripted) interleaved. Nothing
// crashes, every batch completes in turn, every output opens, and the pane keeps every line.

#include "app/action.h"
#include "app/choosers.h"
#include "batch/log.h"
#include "office/docx_document.h"
#include "office/platform.h"
#include "samples/samples.h"
#include "test_app.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

using vandrel::Action;
using vandrel::GUI;
using vandrel::test::App;

namespace {

// Command threads are detached; the process's thread count shows when all have ended.
int thread_count()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Standard error of the commands, collected in a file while a test runs.
class CapturedStderr {
public:
    explicit CapturedStderr(const QString& path) : path_(path.toStdString())
    {
        std::fflush(stderr);
        saved_ = dup(2);
        std::FILE* f = std::fopen(path_.c_str(), "w");
        dup2(fileno(f), 2);
        std::fclose(f);
    }
    ~CapturedStderr() { restore(); }
    std::string restore()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        std::ifstream in(path_);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::string path_;
    int saved_ = -1;
};

const QString done_line = QStringLiteral("#------------程序运行完成---------------\n");
const QString clear_line =
    QStringLiteral("#") + QString(18, u'-') + QStringLiteral("已清空历史信息显示") + QString(23, u'-') + u'\n';

} // namespace

class ConcurrencyTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString word;
    QString excel;

    void expectOutputsOpen()
    {
        for (const std::string name : {"李四", "王五"}) {
            const std::string path = dir.path().toStdString() + "/示例word模板-" + name + ".docx";
            try {
                const auto doc = vandrel::office::DocxDocument::open(path);
                QVERIFY(doc.document_xml().find(name) != std::string::npos);
            } catch (const std::exception& e) {
                QFAIL(e.what());
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString()))
            QVERIFY2(entry.path().filename().string().find(".vandrel-tmp-") == std::string::npos,
                     entry.path().c_str());
    }

    void choosePair(GUI& gui)
    {
        vandrel::FileChooser::setNextAnswers({word, excel});
        gui.b2->click();
        QTRY_COMPARE(gui.word_text, word);
        gui.b1->click();
        QTRY_COMPARE(gui.excel_text, excel);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        vandrel::HeldLog ui(vandrel::HeldLog::Keep::nothing);
        vandrel::make_muban(ui, dir.path().toStdString());
        word = dir.path() + QStringLiteral("//示例word模板.docx");
        excel = dir.path() + QStringLiteral("//示例excel替换信息表.xlsx");
    }

    void twentyQuickStarts()
    {
        App app;
        GUI& gui = app.gui();
        choosePair(gui);
        QTRY_VERIFY(thread_count() > 0);
        const int idle = thread_count();
        const QString notice = app.pane();

        CapturedStderr errors(dir.path() + QStringLiteral("/stderr-1.txt"));
        for (int i = 0; i < 20; ++i)
            gui.Button_Serch->click();
        QTRY_VERIFY_WITH_TIMEOUT(app.pane().count(done_line) == 20, 240000);
        QTRY_VERIFY_WITH_TIMEOUT(thread_count() <= idle, 60000);
        const std::string failures = errors.restore();
        QVERIFY2(failures.empty(), failures.c_str());

        // Batches ran one after another: without the waiting notes, the pane is the notice and
        // twenty copies of one batch's lines.
        QString pane = app.pane().mid(notice.size());
        pane.remove(QStringLiteral("#提示：上一批文件还在生成，本批将等它完成后开始\n"));
        const qsizetype one = pane.indexOf(done_line) + done_line.size();
        QVERIFY(one > done_line.size());
        QCOMPARE(pane, pane.left(one).repeated(20));
        QCOMPARE(pane.count(QStringLiteral("#生成新文件：")), 40);
        expectOutputsOpen();
    }

    void startsClearsAndChoosersInterleaved()
    {
        App app;
        GUI& gui = app.gui();
        choosePair(gui);
        QTRY_VERIFY(thread_count() > 0);
        const int idle = thread_count();

        CapturedStderr errors(dir.path() + QStringLiteral("/stderr-2.txt"));
        QStringList answers;
        for (int i = 0; i < 10; ++i)
            answers << word << excel;
        vandrel::FileChooser::setNextAnswers(answers);
        for (int i = 0; i < 10; ++i) {
            gui.Button_Serch->click();
            gui.Button_push->click();
            gui.b2->click();
            gui.Button_Serch->click();
            gui.b1->click();
        }
        // Done once every command thread has ended and the pane's last line is a completion or a
        // clear (a chooser thread of choosePair may still have been counted in idle).
        QTRY_VERIFY_WITH_TIMEOUT(thread_count() <= idle &&
                                     (app.pane().endsWith(done_line) || app.pane().endsWith(clear_line)),
                                 240000);
        const std::string failures = errors.restore();
        QVERIFY2(failures.empty(), failures.c_str());
        QCOMPARE(gui.word_text, word);
        QCOMPARE(gui.excel_text, excel);

        // Whatever the last clear left: whole lines only, the last one a completion or a clear.
        const QString pane = app.pane();
        QVERIFY(pane.endsWith(u'\n'));
        for (const QString& line : pane.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(u'#'), qPrintable(line));
        QVERIFY2(pane.endsWith(done_line) || pane.endsWith(clear_line), qPrintable(pane.right(300)));
        expectOutputsOpen();
    }
};

QTEST_MAIN(ConcurrencyTest)
#include "test_concurrency.moc"
