// The info pane's own text, selection and scrolling, apart from the window around it.
#include "gui/info_pane.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>

namespace {

// A pane in a fixed-width font, shown.
struct Pane {
    vandrel::InfoPane pane;
    Pane()
    {
        pane.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        pane.resize(400, 200);
        pane.show();
        QCoreApplication::processEvents();
    }
};

// Just right of character column of the pane's shown line number row (0 the top).
QPoint place(const vandrel::InfoPane& pane, int row, int column)
{
    const QFontMetrics metrics(pane.font());
    return {metrics.horizontalAdvance(pane.line(row).left(column)) + 1, row * metrics.lineSpacing() + metrics.lineSpacing() / 2};
}

} // namespace

class InfoPaneTest : public QObject {
    Q_OBJECT

private slots:
    void appendedTextIsKeptAsItCame_data()
    {
        QTest::addColumn<QStringList>("appended");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("a line") << QStringList{QStringLiteral("#一行\n")} << QStringLiteral("#一行\n") << 2;
        QTest::newRow("a piece continues the last line")
            << QStringList{QStringLiteral("a\nb"), QStringLiteral("c\n"), QStringLiteral("d")} << QStringLiteral("a\nbc\nd") << 3;
        QTest::newRow("empty lines") << QStringList{QStringLiteral("\n\n"), QString()} << QStringLiteral("\n\n") << 3;
        // Every line break a text box takes for one.
        QTest::newRow("other line breaks")
            << QStringList{QStringLiteral("a\r\nb\rc") + QChar(QChar::ParagraphSeparator) + u'd' + QChar(QChar::LineSeparator) + u'e'}
            << QStringLiteral("a\nb\nc\nd\ne") << 5;
    }

    void appendedTextIsKeptAsItCame()
    {
        QFETCH(QStringList, appended);
        QFETCH(QString, text);
        QFETCH(int, lines);
        Pane p;
        for (const QString& piece : appended)
            p.pane.appendText(piece);
        QCOMPARE(p.pane.toPlainText(), text);
        QCOMPARE(p.pane.lineCount(), lines);
        p.pane.clear();
        QCOMPARE(p.pane.toPlainText(), QString());
        QCOMPARE(p.pane.lineCount(), 1);
    }

    void linesPutFirstAndRemovedLeaveTheRestWhole()
    {
        Pane p;
        // Enough removed text that what the lines left behind is dropped, more than once.
        const QString long_line(5000, u'长');
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 40; ++i)
                p.pane.appendText(long_line + u'\n');
            p.pane.appendText(QStringLiteral("尾"));
            if (round == 0)
                p.pane.prependLine(QStringLiteral("首"));
            p.pane.removeLines(1, p.pane.lineCount() - 2);
            // The last line, unfinished when the first was put before it, still grows.
            p.pane.appendText(QStringLiteral("巴\n"));
            QCOMPARE(p.pane.toPlainText(), QStringLiteral("首\n尾巴\n"));
            p.pane.removeLines(1, 2);
            p.pane.appendText(QStringLiteral("\n"));
        }
        QCOMPARE(p.pane.toPlainText(), QStringLiteral("首\n"));
    }

    void selectsAndCopies()
    {
        Pane p;
        // Latin text, so that the places below are where its characters are.
        p.pane.appendText(QStringLiteral("#line one\n#line two\n#line three\n"));
        QCOMPARE(p.pane.selectedText(), QString());

        // Dragged from the third character of the first line to the fourth of the third.
        QTest::mousePress(p.pane.viewport(), Qt::LeftButton, {}, place(p.pane, 0, 2));
        QTest::mouseMove(p.pane.viewport(), place(p.pane, 1, 5));
        QTest::mouseMove(p.pane.viewport(), place(p.pane, 2, 4));
        QTest::mouseRelease(p.pane.viewport(), Qt::LeftButton, {}, place(p.pane, 2, 4));
        const QString dragged = p.pane.selectedText();
        QCOMPARE(dragged, QStringLiteral("ine one\n#line two\n#lin"));

        QTest::keyClick(&p.pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), dragged);

        QTest::keyClick(&p.pane, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(p.pane.selectedText(), p.pane.toPlainText());

        // The selection follows its lines when older ones go, and goes with them.
        p.pane.removeLines(0, 1);
        QCOMPARE(p.pane.selectedText(), p.pane.toPlainText());
        p.pane.clear();
        QCOMPARE(p.pane.selectedText(), QString());
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&p.pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }

    void doubleClickSelectsAWord()
    {
        Pane p;
        p.pane.appendText(QStringLiteral("#生成新文件：report-2026.docx done\n"));
        const int done = static_cast<int>(p.pane.line(0).indexOf(QStringLiteral("done")));
        QTest::mouseDClick(p.pane.viewport(), Qt::LeftButton, {}, place(p.pane, 0, done + 1));
        QCOMPARE(p.pane.selectedText(), QStringLiteral("done"));
    }

    void scrollsAWholeLineAtATimeAndShowsTheEnd()
    {
        Pane p;
        for (int i = 1; i <= 200; ++i)
            p.pane.appendText(QStringLiteral("line %1\n").arg(i));
        QScrollBar* bar = p.pane.verticalScrollBar();
        p.pane.scrollToEnd();
        // At the end the last lines fill the pane: the empty line after the last line feed is the last of them.
        const int shown = p.pane.viewport()->height() / QFontMetrics(p.pane.font()).lineSpacing();
        QVERIFY(bar->maximum() >= p.pane.lineCount() - shown - 1 && bar->maximum() <= p.pane.lineCount() - shown + 1);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(&p.pane, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(&p.pane, Qt::Key_Down);
        QCOMPARE(bar->value(), 1);
        QTest::keyClick(&p.pane, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());

        // A last line taller than the pane: the bar cannot go past it.
        p.pane.clear();
        p.pane.appendText(QString(20000, u'长'));
        QCOMPARE(bar->maximum(), 0);
        QVERIFY(p.pane.shownLengths(0).size() > shown);
    }
};

QTEST_MAIN(InfoPaneTest)
#include "test_info_pane.moc"
