// "选择 Word文件" and "选择Excel文件" with scripted dialog answers: the three outcomes, the loop
// on a wrong type or a lock file and the title that says why, the exact suffix test, the
// folder each dialog opens in, and a refusal and the samples on command threads of their own.
// Also built for Windows and run under Wine.
#include "app/action.h"
#include "app/choosers.h"
#include "batch/options.h"
#include "batch/run_command.h"
#include "samples/samples.h"
#include "test_app.h"

#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using vandrel::Action;
using vandrel::FileChooser;
using vandrel::test::App;
using vandrel::test::on_command_thread;

namespace {

// What the commands logged after the start-up notice.
QString logged(App& app)
{
    return app.pane().mid(app.gui().show_str.size());
}

const QString word_prompt = QStringLiteral("请选择 Word 文件路径");
const QString excel_prompt = QStringLiteral("请选择 Excel 文件路径");

#ifdef _WIN32
const QString drive_root = QStringLiteral("C:/");
#else
const QString drive_root = QStringLiteral("C:");
#endif

const QString first_title = QStringLiteral("选择文件");
const QString wrong_word_title = QStringLiteral("不是WORD文件,请重新选择");
const QString wrong_excel_title = QStringLiteral("不是Excel文件,请重新选择");
// The pane line and the title for Word's lock file of an open document (no folder of the test
// exists, so no original is named).
QString lock_refusal(const QString& name)
{
    return u'“' + name + QStringLiteral("”是 Word 打开文档时在旁边生成的锁定文件，不是模板本身（文档关闭后它会消失）；"
                                         "请选择同一文件夹中的原文件（文件名不以“~$”开头）");
}

} // namespace

class ChoosersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;

private slots:
    // Options are remembered between starts: each test starts with none on, and leaves the
    // user's own settings alone.
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home->path());
    }

    void outcomes_data()
    {
        QTest::addColumn<bool>("word");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("label");
        // The title of each dialog: the first one's, then the refusal of the answer before.
        QTest::addColumn<QStringList>("titles");

        const QString wrong_word = QStringLiteral("#不是WORD文件,请重新选择\n");
        const QString wrong_excel = QStringLiteral("#不是Excel文件,请重新选择\n");
        QTest::newRow("template chosen")
            << true << QStringList{"C:/报告/工资表.docx"} << QStringLiteral("#选定的Word模板文件为:  C:/报告/工资表.docx\n")
            << QStringLiteral("C:/报告/工资表.docx") << QStringList{first_title};
        QTest::newRow("template cancelled") << true << QStringList{""} << QStringLiteral("#未选择Word文件\n") << word_prompt
                                            << QStringList{first_title};
        QTest::newRow("upper-case suffix is not a Word file")
            << true << QStringList{"C:/报告/工资表.DOCX", ""} << wrong_word + QStringLiteral("#未选择Word文件\n")
            << word_prompt << QStringList{first_title, wrong_word_title};
        QTest::newRow("three wrong, then cancel")
            << true << QStringList{"C:/报告/数据.xlsx", "C:/报告/说明.doc", "C:/报告/docx", ""}
            << wrong_word + wrong_word + wrong_word + QStringLiteral("#未选择Word文件\n") << word_prompt
            << QStringList{first_title, wrong_word_title, wrong_word_title, wrong_word_title};
        QTest::newRow("wrong, then right")
            << true << QStringList{"C:/报告/数据.xlsx", "C:/报告/模板.docx"}
            << wrong_word + QStringLiteral("#选定的Word模板文件为:  C:/报告/模板.docx\n") << QStringLiteral("C:/报告/模板.docx")
            << QStringList{first_title, wrong_word_title};
        QTest::newRow("lock file is refused, then the document chosen")
            << true << QStringList{"C:/报告/~$工资表.docx", "C:/报告/工资表.docx"}
            << u'#' + lock_refusal("~$工资表.docx") + QStringLiteral("\n#选定的Word模板文件为:  C:/报告/工资表.docx\n")
            << QStringLiteral("C:/报告/工资表.docx") << QStringList{first_title, lock_refusal("~$工资表.docx")};
        QTest::newRow("lock file, then a wrong type, then cancel")
            << true << QStringList{"/home/张三/~$资表.docx", "/home/张三/~$资表.xlsx", ""}
            << u'#' + lock_refusal("~$资表.docx") + u'\n' + wrong_word + QStringLiteral("#未选择Word文件\n")
            << word_prompt << QStringList{first_title, lock_refusal("~$资表.docx"), wrong_word_title};
        QTest::newRow("\"~$\" in a folder's name is no lock file")
            << true << QStringList{"C:/~$旧/工资表.docx"} << QStringLiteral("#选定的Word模板文件为:  C:/~$旧/工资表.docx\n")
            << QStringLiteral("C:/~$旧/工资表.docx") << QStringList{first_title};
        QTest::newRow("workbook chosen")
            << false << QStringList{"D:/数据/替换信息.xlsx"} << QStringLiteral("#选定的Excel文件为:  D:/数据/替换信息.xlsx\n")
            << QStringLiteral("D:/数据/替换信息.xlsx") << QStringList{first_title};
        QTest::newRow("workbook cancelled") << false << QStringList{""} << QStringLiteral("#未选择Excel文件\n") << excel_prompt
                                            << QStringList{first_title};
        QTest::newRow("wrong workbook asks again")
            << false << QStringList{"D:/数据/模板.docx", "D:/数据/表.XLSX", "D:/数据/表.xlsx"}
            << wrong_excel + wrong_excel + QStringLiteral("#选定的Excel文件为:  D:/数据/表.xlsx\n")
            << QStringLiteral("D:/数据/表.xlsx") << QStringList{first_title, wrong_excel_title, wrong_excel_title};
        // Only a template is refused for it.
        QTest::newRow("workbook named like a lock file")
            << false << QStringList{"D:/数据/~$表.xlsx"} << QStringLiteral("#选定的Excel文件为:  D:/数据/~$表.xlsx\n")
            << QStringLiteral("D:/数据/~$表.xlsx") << QStringList{first_title};
    }

    void outcomes()
    {
        QFETCH(bool, word);
        QFETCH(QStringList, answers);
        QFETCH(QString, pane);
        QFETCH(QString, label);
        QFETCH(QStringList, titles);

        App app;
        FileChooser::setNextAnswers(answers);
        on_command_thread([&] { word ? app.action->func_word() : app.action->func_excel(); });

        QCOMPARE(logged(app), pane);
        // One dialog per answer; a reopened one says why in its title, in the words of the pane.
        QCOMPARE(FileChooser::askedTitles(), titles);
        const vandrel::GUI& gui = *app.action->gui;
        QCOMPARE(word ? gui.word_text : gui.excel_text, label);
        QCOMPARE((word ? gui.word_change_window : gui.excel_change_window)->text(), label);
        // A chooser changes only its own label.
        QCOMPARE(word ? gui.excel_text : gui.word_text, word ? excel_prompt : word_prompt);
    }

    void dialogOpensInTheOtherFilesFolder_data()
    {
        QTest::addColumn<bool>("word");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("folder");

        QTest::newRow("template, no workbook yet") << true << QString() << QString();
        QTest::newRow("template beside the workbook") << true << QStringLiteral("D:/数据/替换信息.xlsx") << QStringLiteral("D:/数据");
        QTest::newRow("workbook, no template yet") << false << QString() << QString();
        QTest::newRow("workbook beside the template")
            << false << QStringLiteral("/home/张三/工资/工资条.docx") << QStringLiteral("/home/张三/工资");
        // On Windows "C:" alone is the drive's working folder, not its root.
        QTest::newRow("workbook beside a template at a drive's root")
            << false << QStringLiteral("C:/工资表.docx") << drive_root;
    }

    void dialogOpensInTheOtherFilesFolder()
    {
        QFETCH(bool, word);
        QFETCH(QString, other);
        QFETCH(QString, folder);

        App app;
        if (!other.isEmpty()) {
            FileChooser::setNextAnswers({other});
            on_command_thread([&] { word ? app.action->func_excel() : app.action->func_word(); });
        }
        // A wrong file and a cancel: the reopened dialog opens there too.
        FileChooser::setNextAnswers({"X:/其他/说明.txt", ""});
        on_command_thread([&] { word ? app.action->func_word() : app.action->func_excel(); });
        QCOMPARE(FileChooser::askedFolders(), QStringList(2, folder));
    }

    // With "打开其他格式" on, each chooser takes the other formats of its kind too, and still
    // only its own kind.
    void otherFormatsWithConvertOn()
    {
        App app;
        const auto convert = std::ranges::find(vandrel::option_entries, &vandrel::Options::convert, &vandrel::OptionEntry::member);
        app.gui().option_actions[convert - vandrel::option_entries.begin()]->setChecked(true);
        FileChooser::setNextAnswers({"C:/报告/数据.xls", "C:/报告/合同.WPS"});
        on_command_thread([&] { app.action->func_word(); });
        QCOMPARE(app.action->gui->word_text, QStringLiteral("C:/报告/合同.WPS"));
        FileChooser::setNextAnswers({"D:/数据/合同.doc", "D:/数据/工资.csv"});
        on_command_thread([&] { app.action->func_excel(); });
        QCOMPARE(app.action->gui->excel_text, QStringLiteral("D:/数据/工资.csv"));
        QCOMPARE(logged(app), QStringLiteral("#不是WORD文件,请重新选择\n#选定的Word模板文件为:  C:/报告/合同.WPS\n"
                                             "#不是Excel文件,请重新选择\n#选定的Excel文件为:  D:/数据/工资.csv\n"));
        for (const char* name : {"a.doc", "a.wps", "a.odt", "a.rtf"}) {
            FileChooser::setNextAnswers({QString::fromUtf8(name)});
            on_command_thread([&] { app.action->func_word(); });
            QCOMPARE(app.action->gui->word_text, QString::fromUtf8(name));
        }
        for (const char* name : {"a.xls", "a.et", "a.ods", "a.csv"}) {
            FileChooser::setNextAnswers({QString::fromUtf8(name)});
            on_command_thread([&] { app.action->func_excel(); });
            QCOMPARE(app.action->gui->excel_text, QString::fromUtf8(name));
        }
    }

    void cancelAndWrongKeepTheEarlierChoice()
    {
        App app;
        FileChooser::setNextAnswers({"C:/报告/工资表.docx"});
        on_command_thread([&] { app.action->func_word(); });
        FileChooser::setNextAnswers({"C:/a.xlsx", "C:/b.txt", "C:/c.DOCX", ""});
        on_command_thread([&] { app.action->func_word(); });
        QCOMPARE(app.action->gui->word_text, QStringLiteral("C:/报告/工资表.docx"));
        QCOMPARE(app.action->gui->word_change_window->text(), QStringLiteral("C:/报告/工资表.docx"));
        QVERIFY(logged(app).endsWith(QStringLiteral("#不是WORD文件,请重新选择\n").repeated(3) +
                                    QStringLiteral("#未选择Word文件\n")));
    }

    // A refused answer, a cancel, then the samples, each command on a thread of its own as the
    // button and the menu entry start them: the sequence that once broke the heap on Windows,
    // where it did so now and then, hence twenty rounds.
    void refusalCancelThenSamplesOnCommandThreads()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::string folder = dir.path().toStdString();
        App app;
        vandrel::GUI& gui = app.gui();
        const QString samples = QStringLiteral("#") + dir.path() +
                                QStringLiteral("//示例word模板.docx\n#已完成示例word模板，在本程序的根目录下\n"
                                               "#已完成示例excel替换信息表，在本程序的根目录下\n");
        const QString round = QStringLiteral("#不是WORD文件,请重新选择\n#未选择Word文件\n") + samples;
        for (int i = 0; i < 20; ++i) {
            FileChooser::setNextAnswers({"C:/up/REPORT.DOCX", ""});
            gui.b2->click();
            QTRY_VERIFY(logged(app).endsWith(QStringLiteral("#未选择Word文件\n")));
            Action::thread_gui([&] { vandrel::run_command(app.ui(), [&] { vandrel::make_muban(app.ui(), folder); }); });
            QTRY_VERIFY(logged(app).endsWith(samples));
        }
        QCOMPARE(logged(app), round.repeated(20));
        QCOMPARE(FileChooser::askedTitles(), (QStringList{first_title, wrong_word_title}));
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/示例excel替换信息表.xlsx")).size() > 0);
    }
};

QTEST_MAIN(ChoosersTest)
#include "test_choosers.moc"
