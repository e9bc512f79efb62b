// "选择 Word文件" and "选择Excel文件" with scripted dialog answers: the three outcomes, the loop
// on a wrong type, and the exact suffix test.
#include "app/action.h"
#include "app/choosers.h"
#include "test_app.h"

#include <QPointer>
#include <QTest>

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

} // namespace

class ChoosersTest : public QObject {
    Q_OBJECT

private slots:
    void outcomes_data()
    {
        QTest::addColumn<bool>("word");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("label");

        const QString wrong_word = QStringLiteral("#不是WORD文件,请重新选择\n");
        const QString wrong_excel = QStringLiteral("#不是Excel文件,请重新选择\n");
        QTest::newRow("template chosen")
            << true << QStringList{"C:/报告/工资表.docx"} << QStringLiteral("#选定的Word模板文件为:  C:/报告/工资表.docx\n")
            << QStringLiteral("C:/报告/工资表.docx");
        QTest::newRow("template cancelled") << true << QStringList{""} << QStringLiteral("#未选择Word文件\n") << word_prompt;
        QTest::newRow("upper-case suffix is not a Word file")
            << true << QStringList{"C:/报告/工资表.DOCX", ""} << wrong_word + QStringLiteral("#未选择Word文件\n")
            << word_prompt;
        QTest::newRow("three wrong, then cancel")
            << true << QStringList{"C:/报告/数据.xlsx", "C:/报告/说明.doc", "C:/报告/docx", ""}
            << wrong_word + wrong_word + wrong_word + QStringLiteral("#未选择Word文件\n") << word_prompt;
        QTest::newRow("wrong, then right")
            << true << QStringList{"C:/报告/数据.xlsx", "C:/报告/模板.docx"}
            << wrong_word + QStringLiteral("#选定的Word模板文件为:  C:/报告/模板.docx\n") << QStringLiteral("C:/报告/模板.docx");
        QTest::newRow("lock file ends with .docx")
            << true << QStringList{"C:/报告/~$工资表.docx"} << QStringLiteral("#选定的Word模板文件为:  C:/报告/~$工资表.docx\n")
            << QStringLiteral("C:/报告/~$工资表.docx");
        QTest::newRow("workbook chosen")
            << false << QStringList{"D:/数据/替换信息.xlsx"} << QStringLiteral("#选定的Excel文件为:  D:/数据/替换信息.xlsx\n")
            << QStringLiteral("D:/数据/替换信息.xlsx");
        QTest::newRow("workbook cancelled") << false << QStringList{""} << QStringLiteral("#未选择Excel文件\n") << excel_prompt;
        QTest::newRow("wrong workbook asks again")
            << false << QStringList{"D:/数据/模板.docx", "D:/数据/表.XLSX", "D:/数据/表.xlsx"}
            << wrong_excel + wrong_excel + QStringLiteral("#选定的Excel文件为:  D:/数据/表.xlsx\n")
            << QStringLiteral("D:/数据/表.xlsx");
    }

    void outcomes()
    {
        QFETCH(bool, word);
        QFETCH(QStringList, answers);
        QFETCH(QString, pane);
        QFETCH(QString, label);

        App app;
        FileChooser::setNextAnswers(answers);
        on_command_thread([&] { word ? app.action->func_word() : app.action->func_excel(); });

        QCOMPARE(logged(app), pane);
        // One dialog per answer, each titled "选择文件".
        QCOMPARE(FileChooser::askedTitles(), QStringList(answers.size(), QStringLiteral("选择文件")));
        const vandrel::GUI& gui = *app.action->gui;
        QCOMPARE(word ? gui.word_text : gui.excel_text, label);
        QCOMPARE((word ? gui.word_change_window : gui.excel_change_window)->text(), label);
        // A chooser changes only its own label.
        QCOMPARE(word ? gui.excel_text : gui.word_text, word ? excel_prompt : word_prompt);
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
};

QTEST_MAIN(ChoosersTest)
#include "test_choosers.moc"
