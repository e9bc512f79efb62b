// The main window as built: texts, fonts, colours, placement, sizes and command binding.
#include "gui/fonts.h"
#include "gui/gui.h"
#include "gui/window_position.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QGridLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

using vandrel::GUI;

namespace {

// A window whose dispatcher only records what it was handed.
struct Window {
    // The main window the GUI builds into. It is declared before gui, so it is constructed first
    // and, in reverse order, destroyed after gui.
    std::unique_ptr<QMainWindow> root = std::make_unique<QMainWindow>();
    // Every command the GUI passed to the dispatcher, in the order it passed them. The dispatcher
    // only stores them, so a test chooses when, and whether, one runs.
    std::vector<GUI::Command> handed;
    // The numbers of the commands that actually ran. It stays empty until a test calls one of the
    // handed commands itself.
    std::vector<int> ran;
    std::unique_ptr<GUI> gui;

    // Builds the GUI with a dispatcher that only records what it gets, plus ten commands numbered
    // 1 to 10. The mapping from buttons and entries to those numbers is checked in
    // eachButtonAndEntryHandsOverItsCommand.
    Window()
    {
        // command(n) makes a closure that appends n to ran. Each closure captures this, so the
        // commands stay tied to this Window object.
        auto command = [this](int n) { return [this, n] { ran.push_back(n); }; };
        gui = std::make_unique<GUI>(
            root.get(), [this](GUI::Command c) { handed.push_back(std::move(c)); }, command(1), command(2),
            command(3), command(4), command(5), command(6), command(7), command(8), command(9), command(10));
    }

    // Shows the window and waits until it is exposed. Geometry, scroll bars and grabbed pixels are
    // only meaningful after this.
    void show()
    {
        root->show();
        // QVERIFY in a void helper returns only from show(). The failure is still recorded, and
        // the calling test goes on.
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }

    // Replaces the pane's content by text.
    void pane(const QString& text)
    {
        gui->info_clear();
        gui->info_append(text);
        // Lets the pane lay out the new text, so wrapped line lengths and the scroll range are up
        // to date when read.
        QCoreApplication::processEvents();
    }
};

QColor pixel(QWidget* widget, QPoint at)
{
    // Renders the widget into an image and reads one pixel. The point is in the widget's own
    // coordinates, and the widget must already be shown for the colour to be drawn.
    return widget->grab().toImage().pixelColor(at);
}

// Whether exactly count characters "0" of font fit into width pixels.
bool holds_exactly(int width, const QFont& font, int count)
{
    // Exactly count fits when count zeros fit and count + 1 do not. For example, with "0" 8 px
    // wide, 120 px holds exactly 15: 15 × 8 = 120 ≤ 120, and 16 × 8 = 128 > 120.
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QString(count, u'0')) <= width &&
           metrics.horizontalAdvance(QString(count + 1, u'0')) > width;
}

// Whether Chinese text in font is drawn with real glyphs of a face made for it, whichever face that is.
bool shows_chinese(const QFont& font)
{
    // Lays the sample out as a single line, so glyphRuns() reports the faces actually chosen,
    // including any fallback face.
    QTextLayout layout(QStringLiteral("替换信息表"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun& run : runs) {
        // Glyph 0 is a font's missing-glyph box, so any run using it did not really draw the
        // characters.
        if (run.glyphIndexes().contains(0u))
            return false;
        // The face that drew the run must itself declare Simplified Chinese, not merely be a
        // fallback that happens to hold a glyph.
        if (!QFontDatabase::writingSystems(run.rawFont().familyName()).contains(QFontDatabase::SimplifiedChinese))
            return false;
    }
    // No runs at all means nothing was drawn, and that counts as failure.
    return !runs.isEmpty();
}

// Exact colours the buttons and labels are expected to be painted with. They are compared with
// grabbed pixels, so they have no tolerance.
const QColor gold(0xFF, 0xD7, 0x00);
const QColor red(0xFF, 0x00, 0x00);
const QColor light_yellow(0xFF, 0xFF, 0xE0);

} // namespace

// Each slot builds its own Window, so no state carries over between tests.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    // The rows expect (screen − window) / 2 with the fraction dropped toward zero. For example,
    // 699 − 700 = −1 gives −1 / 2 → 0, 703 gives 3 / 2 → 1, and a 1 px screen gives −699 / 2 →
    // −349. The results can be negative.
    void centringFormula_data()
    {
        QTest::addColumn<int>("screen_width");
        QTest::addColumn<int>("screen_height");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::newRow("narrower than the window") << 698 << 398 << -1 << -1;
        QTest::newRow("half pixel short is dropped") << 699 << 399 << 0 << 0;
        QTest::newRow("exactly the window") << 700 << 400 << 0 << 0;
        QTest::newRow("odd, half pixel over") << 701 << 401 << 0 << 0;
        QTest::newRow("odd, three over") << 703 << 403 << 1 << 1;
        QTest::newRow("1366 x 768") << 1366 << 768 << 333 << 184;
        QTest::newRow("1920 x 1080") << 1920 << 1080 << 610 << 340;
        QTest::newRow("one pixel") << 1 << 1 << -349 << -199;
        QTest::newRow("no screen") << 0 << 0 << -350 << -200;
    }

    void centringFormula()
    {
        QFETCH(int, screen_width);
        QFETCH(int, screen_height);
        QFETCH(int, x);
        QFETCH(int, y);
        // The window is always 700 × 400 here, the same size titleSizeAndPosition uses.
        const auto at = vandrel::centre_position(screen_width, screen_height, 700, 400);
        QCOMPARE(at.x, x);
        QCOMPARE(at.y, y);
    }

    void titleSizeAndPosition()
    {
        Window w;
        QCOMPARE(w.root->windowTitle(), QStringLiteral("Vandrel V1.3"));
        // The position is checked before showing, against the formula applied to the size of the
        // screen the window is on.
        const QSize screen = w.root->screen()->geometry().size();
        const auto at = vandrel::centre_position(screen.width(), screen.height(), 700, 400);
        QCOMPARE(w.root->pos(), QPoint(at.x, at.y));
        w.show();
        // The client area, below the menu bar, is 700 x 400.
        QCOMPARE(w.root->centralWidget(), w.gui->client);
        QCOMPARE(w.gui->client->size(), QSize(700, 400));
        // QRect::bottom() is top + height − 1, so + 1 is the first row below the menu bar. The
        // client area must start exactly there.
        QCOMPARE(w.gui->client->y(), w.gui->menuBar->geometry().bottom() + 1);
        // The window is exactly as wide as the client area, so nothing adds width beside it.
        QCOMPARE(w.root->width(), 700);
    }

    void menu()
    {
        Window w;
        QCOMPARE(w.root->menuBar(), w.gui->menuBar);
        const QList<QAction*> top = w.gui->menuBar->actions();
        // Only two top-level menus, in this order. The file menu's actions are indexed by position
        // again in eachButtonAndEntryHandsOverItsCommand.
        QCOMPARE(top.size(), 2);
        QCOMPARE(top[0]->text(), QStringLiteral("文件"));
        QCOMPARE(top[1]->text(), QStringLiteral("选项"));
        QCOMPARE(top[1]->menu(), w.gui->optionMenu);
        QCOMPARE(top[0]->menu(), w.gui->fileMenu);
        QVERIFY(!w.gui->fileMenu->isTearOffEnabled());
        const QList<QAction*> entries = w.gui->fileMenu->actions();
        // Seven entries: the separators at 1 and 3 split them into three groups.
        QCOMPARE(entries.size(), 7);
        QCOMPARE(entries[0]->text(), QStringLiteral("生成模板示例"));
        QVERIFY(entries[1]->isSeparator());
        QCOMPARE(entries[2]->text(), QStringLiteral("查看说明文档"));
        QVERIFY(entries[3]->isSeparator());
        QCOMPARE(entries[4]->text(), QStringLiteral("预览第一份"));
        QCOMPARE(entries[5]->text(), QStringLiteral("打开输出文件夹"));
        QCOMPARE(entries[6]->text(), QStringLiteral("只生成部分行…"));
    }

    void texts()
    {
        Window w;
        const GUI& g = *w.gui;
        QCOMPARE(g.l1->text(), QStringLiteral("Word模板"));
        QCOMPARE(g.l2->text(), QStringLiteral("Excel替换信息表"));
        // word_text and excel_text hold the text the two path labels show. The labels must start
        // out equal to them.
        QCOMPARE(g.word_text, QStringLiteral("请选择 Word 文件路径"));
        QCOMPARE(g.word_change_window->text(), g.word_text);
        QCOMPARE(g.excel_text, QStringLiteral("请选择 Excel 文件路径"));
        QCOMPARE(g.excel_change_window->text(), g.excel_text);
        QCOMPARE(g.b2->text(), QStringLiteral("选择 Word文件"));
        QCOMPARE(g.b1->text(), QStringLiteral("选择Excel文件"));
        QCOMPARE(g.Button_Serch->text(), QStringLiteral("开始"));
        QCOMPARE(g.Button_push->text(), QStringLiteral("清空显示"));
        QCOMPARE(g.lb_re_date->text(), QStringLiteral("输出 日期/时间 格式选择"));
        QCOMPARE(g.Button_quit->text(), QStringLiteral("退出程序"));
        QCOMPARE(g.info_label->title(), QStringLiteral("程序运行信息"));
    }

    void formatSelector()
    {
        Window w;
        const QStringList names = {
            "yyyy年mm月dd日", "yyyy年m月d日(不加个位日期前导0)", "mm月dd日", "m月d日(不加个位日期前导0)",
            "yyyy-mm-dd", "yyyy-m-d(不加个位日期前导0)", "yyyymmdd", "mm-dd", "yyyy年mm月dd日 HH:MM:SS",
            "yyyy-mm-dd HH:MM:SS", "HH时MM分SS秒", "HH时MM分", "HH:MM(如12:32)",
        };
        QComboBox* combo = w.gui->lb_re_date_Combo;
        // The member list and the combo items must both match names, in the same order.
        QCOMPARE(w.gui->lb_re_date_List, names);
        QCOMPARE(combo->count(), 13);
        for (int i = 0; i < 13; ++i)
            QCOMPARE(combo->itemText(i), names[i]);
        // The first format is selected at start.
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->currentText(), names[0]);

        // Read-only: no text of its own can be typed or set.
        QVERIFY(!combo->isEditable());
        QVERIFY(combo->lineEdit() == nullptr);
        // On a combo that cannot be edited, setting a text that matches no item leaves the
        // selection where it was.
        combo->setCurrentText(QStringLiteral("yyyy/mm/dd"));
        QCOMPARE(combo->currentText(), names[0]);
        w.show();
        // Typing may move the selection by keyboard search, but only to existing items. The count
        // must not grow.
        QTest::keyClicks(combo, QStringLiteral("zz/"));
        QVERIFY(names.contains(combo->currentText()));
        QCOMPARE(combo->count(), 13);
    }

    // While "日期按 Excel 中的显示格式输出" is checked the selector plays no part: it is disabled
    // and its tooltip says why; unchecked, it is as before.
    void formatSelectorStepsAsideForExcelDates()
    {
        Window w;
        QComboBox* combo = w.gui->lb_re_date_Combo;
        QAction* excel_dates = nullptr;
        // Finds the option by its text, so this test does not depend on the option's position in
        // the menu.
        for (QAction* action : w.gui->option_actions)
            if (action->text() == QStringLiteral("日期按 Excel 中的显示格式输出"))
                excel_dates = action;
        QVERIFY(excel_dates != nullptr);
        QVERIFY(combo->isEnabled());
        QVERIFY(combo->toolTip().isEmpty());
        // Each trigger flips the option. The second trigger must bring back the enabled state and
        // an empty tooltip.
        excel_dates->trigger();
        QVERIFY(!combo->isEnabled());
        QVERIFY(combo->toolTip().contains(QStringLiteral("日期按 Excel 中的显示格式输出")));
        QVERIFY(combo->toolTip().contains(QStringLiteral("不起作用")));
        excel_dates->trigger();
        QVERIFY(combo->isEnabled());
        QVERIFY(combo->toolTip().isEmpty());
    }

    void fonts()
    {
        Window w;
        const GUI& g = *w.gui;
        const struct {
            QWidget* widget;
            int points;
        } cases[] = {
            {g.l1, 12}, {g.l2, 12}, {g.lb_re_date, 12}, {g.lb_re_date_Combo, 12}, {g.b2, 14},
            {g.b1, 14}, {g.Button_Serch, 16}, {g.Button_push, 16}, {g.Button_quit, 16},
        };
        // Sizes are 12 pt for labels and the selector, 14 pt for the two file buttons and 16 pt
        // for the three action buttons. Each must ask for 宋体 first.
        for (const auto& c : cases) {
            const QFont font = c.widget->font();
            QCOMPARE(font.pointSize(), c.points);
            QCOMPARE(font.families().value(0), QStringLiteral("宋体"));
            // Where SimSun is missing, the face actually used still has the Chinese characters.
            QVERIFY(shows_chinese(font));
        }
        // QFontInfo reports the face actually matched, so this checks that the pane really draws
        // in a fixed-pitch font, not just that one was requested.
        QVERIFY(QFontInfo(g.info_window->font()).fixedPitch());
    }

    void coloursAreDrawn()
    {
        Window w;
        w.show();
        const GUI& g = *w.gui;
        // (3, 3) is a few pixels inside the edge, so the sample is the button fill and not its
        // border.
        for (QWidget* button : {static_cast<QWidget*>(g.b2), static_cast<QWidget*>(g.b1),
                                static_cast<QWidget*>(g.Button_Serch), static_cast<QWidget*>(g.Button_push)})
            QCOMPARE(pixel(button, {3, 3}), gold);
        QCOMPARE(pixel(g.Button_quit, {3, 3}), red);
        QCOMPARE(pixel(g.lb_re_date, {1, 1}), gold);
        for (QWidget* label : {static_cast<QWidget*>(g.word_change_window), static_cast<QWidget*>(g.excel_change_window)}) {
            QCOMPARE(pixel(label, {2, 2}), light_yellow);
            // A second sample near the right edge, at half height, shows the fill spans the whole
            // label width.
            QCOMPARE(pixel(label, {label->width() - 3, label->height() / 2}), light_yellow);
        }
    }

    void gridIsAnchoredTopLeft()
    {
        Window w;
        w.show();
        const GUI& g = *w.gui;
        // The grid widget's layout must be a QGridLayout, so cell positions can be read back.
        auto* cells = qobject_cast<QGridLayout*>(g.grid->layout());
        QVERIFY(cells);
        const struct {
            QWidget* widget;
            int row;
            int column;
        } cases[] = {
            {g.l1, 1, 1}, {g.word_change_window, 1, 2}, {g.b2, 1, 3},
            {g.l2, 2, 1}, {g.excel_change_window, 2, 2}, {g.b1, 2, 3},
        };
        for (const auto& c : cases) {
            // Starting at −1 keeps a position that was never set from matching an expected one.
            int row = -1, column = -1, rows = 0, columns = 0;
            cells->getItemPosition(cells->indexOf(c.widget), &row, &column, &rows, &columns);
            QCOMPARE(row, c.row);
            QCOMPARE(column, c.column);
            // Every grid widget must end up inside the main window.
            QCOMPARE(c.widget->window(), w.root.get());
        }
        QCOMPARE(g.grid->parentWidget(), g.client);
        QCOMPARE(g.grid->pos(), QPoint(0, 0));
        // The cells start at row 1 and column 1, yet l1 sits at (0, 0). So the empty row 0 and
        // column 0 take no space.
        QCOMPARE(g.l1->pos(), QPoint(0, 0));
        // Each row as tall, each column as wide as its largest widget.
        const int row1 = std::max({g.l1->height(), g.word_change_window->height(), g.b2->height()});
        // The second row starts right below the tallest widget of the first row, with no spacing
        // between rows.
        QCOMPARE(g.l2->y(), row1);
        const int column1 = std::max(g.l1->width(), g.l2->width());
        QCOMPARE(g.word_change_window->x(), column1);
        QVERIFY(g.b2->x() >= g.word_change_window->geometry().right());
        // Everything in the grid is inside the window and above the placed buttons.
        QVERIFY(g.grid->geometry().right() < 700);
        // The grid must end above y = 80, where the placed buttons start.
        QVERIFY(g.grid->geometry().bottom() < 80);
    }

    void placedWidgets()
    {
        Window w;
        w.show();
        const GUI& g = *w.gui;
        const struct {
            QWidget* widget;
            QPoint at;
        } cases[] = {
            {g.Button_Serch, {20, 80}}, {g.Button_push, {150, 80}}, {g.lb_re_date, {300, 80}},
            {g.lb_re_date_Combo, {300, 100}}, {g.Button_quit, {570, 80}}, {g.info_label, {20, 120}},
        };
        // children() lists the client's children in creation order, and later siblings are drawn
        // above earlier ones. Each placed widget must come after the grid and after the one before
        // it in cases.
        int previous = g.client->children().indexOf(g.grid);
        for (const auto& c : cases) {
            QCOMPARE(c.widget->parentWidget(), g.client);
            QCOMPARE(c.widget->pos(), c.at);
            // Nothing placed reaches out of the 700 x 400 client area.
            QVERIFY2(g.client->rect().contains(c.widget->geometry()), c.widget->metaObject()->className());
            // Later widgets lie above earlier ones.
            const int stacked = g.client->children().indexOf(c.widget);
            QVERIFY(stacked > previous);
            previous = stacked;
        }
        QCOMPARE(g.info_window->parentWidget(), g.info_label);
        // The pane sits inside the group box, with 10 px on every side.
        QCOMPARE(g.info_label->layout()->contentsMargins(), QMargins(10, 10, 10, 10));
    }

    void sizesInCharactersOfTheWidgetsFont()
    {
        Window w;
        w.show();
        const GUI& g = *w.gui;
        const struct {
            QWidget* widget;
            int width;
            // chrome is subtracted from the contents width before counting characters. It is 8 px
            // for the three buttons and 0 for the labels.
            int chrome;
        } cases[] = {
            {g.l1, 15, 0}, {g.l2, 15, 0}, {g.lb_re_date, 28, 0}, {g.word_change_window, 60, 0},
            {g.excel_change_window, 60, 0}, {g.Button_Serch, 10, 8}, {g.Button_push, 10, 8}, {g.Button_quit, 10, 8},
        };
        for (const auto& c : cases) {
            const int room = c.widget->contentsRect().width() - c.chrome;
            // For example, l1 must hold exactly 15 zeros of its own font, and the path labels
            // exactly 60.
            QVERIFY2(holds_exactly(room, c.widget->font(), c.width),
                     qPrintable(QStringLiteral("%1: %2 px").arg(c.widget->metaObject()->className()).arg(room)));
        }
        const double line = QFontMetricsF(g.l1->font()).height();
        // l1 is at least two text lines tall but less than three.
        QVERIFY(g.l1->height() >= 2 * line && g.l1->height() < 3 * line);
        // The buttons that fit their text show all of it.
        for (QPushButton* b : {g.b2, g.b1})
            QVERIFY(b->width() >= b->fontMetrics().horizontalAdvance(b->text()));
    }

    void longPathDoesNotWidenItsLabel()
    {
        Window w;
        w.show();
        // The widths are taken before the long path is set. The label, the grid and the window
        // must all keep them.
        const int label = w.gui->word_change_window->width();
        const int grid = w.gui->grid->width();
        // 120 wide characters between a short prefix and a file name. That is far more than the 60
        // characters the label holds.
        const QString path = QStringLiteral("C:/报告/") + QString(120, u'长') + QStringLiteral("/工资表.docx");
        w.gui->word_change_textshow(path);
        QCoreApplication::processEvents();
        // Setting a path stores it in word_text as well as in the label.
        QCOMPARE(w.gui->word_text, path);
        QCOMPARE(w.gui->word_change_window->text(), path);
        QCOMPARE(w.gui->word_change_window->width(), label);
        QCOMPARE(w.gui->grid->width(), grid);
        QCOMPARE(w.root->width(), 700);
        w.gui->excel_change_textshow(QStringLiteral("D:/表.xlsx"));
        QCOMPARE(w.gui->excel_text, QStringLiteral("D:/表.xlsx"));
        QCOMPARE(w.gui->excel_change_window->text(), QStringLiteral("D:/表.xlsx"));
    }

    void infoPaneIs85By15Characters()
    {
        Window w;
        w.show();
        vandrel::InfoPane* pane = w.gui->info_window;
        QCOMPARE(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // The vertical scroll bar shows even when there is nothing to scroll.
        QVERIFY(pane->verticalScrollBar()->isVisible());

        // The number of screen lines the first paragraph wraps into.
        auto lines_of_first = [&] { return static_cast<int>(pane->shownLengths(0).size()); };
        // 85 zeros fit on one line, and 86 need two.
        w.pane(QString(85, u'0'));
        QCOMPARE(lines_of_first(), 1);
        w.pane(QString(86, u'0'));
        QCOMPARE(lines_of_first(), 2);
        // Wrapped at the word boundary, not at the 85th character.
        w.pane(QString(80, u'a') + u' ' + QString(10, u'b'));
        QCOMPARE(lines_of_first(), 2);
        // With 80 "a", a space and 10 "b", the text is longer than 85 characters. The break falls
        // after the space, so the first line holds 81 characters and the 10 "b" go to the next.
        QCOMPARE(pane->shownLengths(0).at(0), 81);

        QStringList rows;
        for (int i = 1; i <= 15; ++i)
            rows << QStringLiteral("第%1行 line").arg(i);
        w.pane(rows.join(u'\n'));
        // Fifteen lines fit, so the scroll range is empty. A sixteenth line makes it positive.
        QCOMPARE(pane->verticalScrollBar()->maximum(), 0);
        w.pane(rows.join(u'\n') + QStringLiteral("\n第16行"));
        QVERIFY(pane->verticalScrollBar()->maximum() > 0);
    }

    void startupNotice()
    {
        Window w;
        const QString notice = w.gui->show_str;
        // At start the pane shows exactly show_str, and that is the text startup_notice() returns.
        QCOMPARE(w.gui->info_window->toPlainText(), notice);
        QCOMPARE(notice, vandrel::startup_notice());
        const QStringList lines = notice.split(u'\n');
        // The notice has eight lines. The first and last are empty, and each middle line is
        // checked only for its lead and key words.
        QCOMPARE(lines.size(), 8);
        QCOMPARE(lines[0], QString());
        QCOMPARE(lines[1], QString(20, u'-') + QStringLiteral("程序运行须知") + QString(20, u'-'));
        QVERIFY(lines[2].startsWith(QStringLiteral("##")));
        QVERIFY(lines[2].contains(QStringLiteral(".docx")) && lines[2].contains(QStringLiteral(".xlsx")));
        QVERIFY(lines[3].startsWith(QStringLiteral("1、")) && lines[3].contains(QStringLiteral("查看说明文档")));
        QVERIFY(lines[4].startsWith(QStringLiteral("2、")) && lines[4].contains(QStringLiteral("生成模板示例")));
        QVERIFY(lines[5].startsWith(QStringLiteral("3、")) && lines[5].contains(QStringLiteral("日期/时间")));
        QVERIFY(lines[6].startsWith(QStringLiteral("4、")) && lines[6].contains(QStringLiteral("#mingcheng#")) &&
                lines[6].contains(QStringLiteral("哦名称哦")));
        QCOMPARE(lines[7], QString());
    }

    void infoPaneKeepsItsLastLines_data()
    {
        QTest::addColumn<int>("kept");
        QTest::addColumn<QStringList>("appended");
        QTest::addColumn<QString>("shown");
        // Each row's expected output starts with the notice, and its own line feed, once lines
        // have been dropped.
        const QString dropped = vandrel::dropped_lines_notice(5) + u'\n';
        QTest::newRow("at the bound") << 5 << QStringList{QStringLiteral("1\n2\n3\n4\n5\n")}
                                      << QStringLiteral("1\n2\n3\n4\n5\n");
        QTest::newRow("one past it") << 5 << QStringList{QStringLiteral("1\n2\n3\n4\n5\n6\n")}
                                     << dropped + QStringLiteral("2\n3\n4\n5\n6\n");
        QTest::newRow("past it again and again")
            << 5 << QStringList{QStringLiteral("1\n2\n3\n4\n"), QStringLiteral("5\n6\n7\n8\n"), QStringLiteral("9\n10\n11\n12\n")}
            << dropped + QStringLiteral("8\n9\n10\n11\n12\n");
        // A last line without a line feed still counts: 1 to 6 with a bound of 5 keeps 2 to 6.
        QTest::newRow("a last line without its line feed")
            << 5 << QStringList{QStringLiteral("1\n2\n3\n4\n5\n6")} << dropped + QStringLiteral("2\n3\n4\n5\n6");
        QTest::newRow("one line kept") << 1 << QStringList{QStringLiteral("a\nb\n"), QStringLiteral("c\n")}
                                       << vandrel::dropped_lines_notice(1) + QStringLiteral("\nc\n");
    }

    void infoPaneKeepsItsLastLines()
    {
        QFETCH(int, kept);
        QFETCH(QStringList, appended);
        QFETCH(QString, shown);
        Window w;
        // The bound is set before any text is appended, so it applies from the first append.
        w.gui->info_lines_kept = kept;
        // Twice: a cleared pane starts again below the bound.
        for (int round = 0; round < 2; ++round) {
            // Clearing empties the pane and the drop state, so the second round must give the same
            // text as the first.
            w.gui->info_clear();
            for (const QString& text : appended)
                w.gui->info_append(text);
            QCOMPARE(w.gui->info_window->toPlainText(), shown);
            QScrollBar* bar = w.gui->info_window->verticalScrollBar();
            // After appending, the pane is scrolled to its last line.
            QCOMPARE(bar->value(), bar->maximum());
        }
        // The notice's text has the bound written into it.
        QCOMPARE(vandrel::dropped_lines_notice(100000),
                 QStringLiteral("……更早的内容已不再显示，窗口只保留最近的 100000 行……"));
    }

    void infoDropLeavesTheNoticeFirst()
    {
        Window w;
        // A small bound makes the case easy to see: three lines are kept.
        w.gui->info_lines_kept = 3;
        w.gui->info_append(QStringLiteral("1\n2\n"));
        // info_drop() empties the pane but leaves the notice on the first line.
        w.gui->info_drop();
        const QString notice = vandrel::dropped_lines_notice(3) + u'\n';
        QCOMPARE(w.gui->info_window->toPlainText(), notice);
        // The notice is no line of the three kept, and is not said twice.
        w.gui->info_append(QStringLiteral("7\n8\n9\n"));
        QCOMPARE(w.gui->info_window->toPlainText(), notice + QStringLiteral("7\n8\n9\n"));
        w.gui->info_append(QStringLiteral("10\n"));
        // With a bound of 3, "10" pushes out "7". The notice is not counted among the three lines
        // kept and is not written a second time.
        QCOMPARE(w.gui->info_window->toPlainText(), notice + QStringLiteral("8\n9\n10\n"));
    }

    void eachButtonAndEntryHandsOverItsCommand()
    {
        Window w;
        const GUI& g = *w.gui;
        // Entries are taken by position: 0, 2, 4, 5 and 6. Indices 1 and 3 are separators.
        const QList<QAction*> entries = g.fileMenu->actions();
        const struct {
            std::function<void()> activate;
            int command;
        } cases[] = {
            {[&] { g.b2->click(); }, 1},
            {[&] { g.b1->click(); }, 2},
            {[&] { g.Button_Serch->click(); }, 3},
            {[&] { g.Button_push->click(); }, 4},
            {[&] { g.Button_quit->click(); }, 5},
            {[&] { entries[2]->trigger(); }, 6},
            {[&] { entries[0]->trigger(); }, 7},
            {[&] { entries[4]->trigger(); }, 8},
            {[&] { entries[5]->trigger(); }, 9},
            {[&] { entries[6]->trigger(); }, 10},
        };
        for (const auto& c : cases) {
            w.handed.clear();
            w.ran.clear();
            // Activating a control must only hand its command to the dispatcher, exactly once.
            c.activate();
            // Handed to the dispatcher and not run by the window itself.
            QCOMPARE(w.handed.size(), std::size_t(1));
            QVERIFY(w.ran.empty());
            // Running the handed command must run exactly the command that control was given.
            w.handed[0]();
            QCOMPARE(w.ran, std::vector<int>{c.command});
        }
    }
};

QTEST_MAIN(WindowTest)
#include "test_window.moc"
