/*
 * Builds the whole main window in the GUI constructor and keeps the info pane within a line limit.
 * The constructor sets the window's font and position, adds the 文件 and 选项 menus, and lays the two
 * path rows out in a grid with no spacing at the client area's corner. It places the other
 * buttons, the date selector and the info frame at fixed pixel positions, and sizes each widget
 * from character and line measures of its font. Every button and menu entry goes through bind, so
 * a click only passes its command to the dispatcher. Text reaches the pane through info_append or
 * info_append_utf8, which append, trim the oldest lines with keep_last_lines, then scroll to the
 * end; info_drop and keep_last_lines share dropped_lines_notice, whose exact text is how a pane
 * already trimmed is recognised.
 */
#include "gui/gui.h"

#include "batch/date_formats.h"
#include "batch/options.h"
#include "batch/prompts.h"
#include "gui/fonts.h"
#include "gui/path_label.h"
#include "gui/window_position.h"

#include <QAbstractItemView>
#include <QAction>
#include <QGridLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace vandrel {

namespace {

// Room a plain label keeps around its text on each side.
constexpr int label_padding = 2;
// Border and padding of the coloured buttons on each side (see button_style).
constexpr int button_frame = 4;

// The colour fills both the background and the 2-pixel outset border, which turns inset while
// pressed; border plus padding make the 4 pixels of button_frame, so changing one means changing
// the other.
QString button_style(const char* colour)
{
    return QStringLiteral("QPushButton { background-color: %1; border: 2px outset %1; padding: 2px; }"
                          "QPushButton:pressed { border-style: inset; }")
        .arg(QLatin1String(colour));
}

constexpr const char* gold = "#FFD700";
constexpr const char* red = "#FF0000";
constexpr const char* light_yellow = "#FFFFE0";

// A string_view need not end in a null, so its size is passed along with its bytes, which are read
// as UTF-8.
QString qt_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The label gets a fixed size of width_chars zeros by height_lines lines of font, plus
// label_padding on each side, so its size does not follow its text.
QLabel* make_label(QWidget* parent, const QString& text, const QFont& font, int width_chars, int height_lines)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(text_width(font, width_chars) + 2 * label_padding,
                        text_height(font, height_lines) + 2 * label_padding);
    return label;
}

PathLabel* make_path_label(QWidget* parent)
{
    // A 5-pixel flat border is a border in the background colour.
    constexpr int border = 5;
    auto* label = new PathLabel(parent);
    // The background colour also fills the border, so it reads as flat; each side takes the border
    // plus the 1-pixel padding, which is the border + 1 of the size below.
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: %2px solid %1; padding: 1px; }")
                             .arg(QLatin1String(light_yellow))
                             .arg(border));
    // A fixed size: a long path must not widen the label, the grid or the window.
    label->setFixedSize(text_width(label->font(), 60) + 2 * (border + 1),
                        text_height(label->font(), 1) + 2 * (border + 1));
    return label;
}

// Only font and style are set here: the caller sets the size, either through the grid or through
// make_placed_button.
QPushButton* make_button(QWidget* parent, const QString& text, int point_size, const char* colour)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(songti(point_size));
    button->setStyleSheet(button_style(colour));
    return button;
}

// A button 10 characters wide and one line high at (x, y).
QPushButton* make_placed_button(QWidget* parent, const QString& text, const char* colour, int x, int y)
{
    QPushButton* button = make_button(parent, text, 16, colour);
    const QFont font = button->font();
    // Example: button_frame 4 adds 8 pixels to the width of 10 zeros and 8 pixels to the height of
    // one line.
    button->setFixedSize(text_width(font, 10) + 2 * button_frame, text_height(font, 1) + 2 * button_frame);
    button->move(x, y);
    return button;
}

// Removes the oldest lines of pane beyond the last kept, and puts the notice that says so first
// (once). The empty line after a final line feed is no line.
void keep_last_lines(InfoPane* pane, qsizetype kept)
{
    // The floor of 1 is the same one info_drop uses, so both build the same notice text, and a
    // pane cleared by info_drop is recognised here as already trimmed.
    kept = std::max<qsizetype>(kept, 1);
    const QString notice = dropped_lines_notice(kept);
    // A pane already trimmed starts with the notice; recognising it by its text keeps the notice
    // from being added twice or counted as a kept line.
    const bool noticed = pane->line(0) == notice;
    // Example: with kept 3, a pane holding "a\nb\nc\nd\ne\n" has 6 lines, the last empty, so 5
    // count; the notice goes first, then "a" and "b" go, leaving the notice, c, d, e and the empty
    // line.
    const qsizetype lines =
        pane->lineCount() - (noticed ? 1 : 0) - (pane->line(pane->lineCount() - 1).isEmpty() ? 1 : 0);
    if (lines <= kept)
        return;
    if (!noticed)
        pane->prependLine(notice);
    // Index 1 skips the notice, which by now is first whichever branch ran.
    pane->removeLines(1, lines - kept);
}

} // namespace

QString dropped_lines_notice(qsizetype kept)
{
    // 24 bytes hold any qsizetype in decimal with its sign, so to_chars cannot run out of room.
    char number[24];
    const auto end = std::to_chars(number, number + sizeof number, kept).ptr;
    return QStringLiteral("……更早的内容已不再显示，窗口只保留最近的 %1 行……")
        .arg(QLatin1String(number, static_cast<qsizetype>(end - number)));
}

QString startup_notice()
{
    // The leading line feed leaves the pane's first line empty, above the dashed heading.
    return QStringLiteral(
        "\n"
        "--------------------程序运行须知--------------------\n"
        "##为统一起见，本程序只处理后缀为“.docx”和“.xlsx”的文件\n"
        "1、查看使用说明：请点击菜单“文件”->“查看说明文档”\n"
        "2、生成示例文件：请点击菜单“文件”->“生成模板示例”\n"
        "3、日期/时间的处理：请先在Excel中把整列或单元格明确设置为日期/时间格式，"
        "再在本程序中选择想要输出的格式（详见说明文档）\n"
        "4、同一段落中的西文和中文是分开的文字块，两者字体不同时，标识符不能中西混用；"
        "请统一使用西文标识符（如“#mingcheng#”）或中文标识符（如“哦名称哦”），按需选用\n");
}

GUI::GUI(QMainWindow* master, Dispatch dispatch, Command func1, Command func2, Command func3, Command func4,
         Command func5, Command func6, Command func7, Command func8, Command func9, Command func10)
    : root(master)
{
    // Each button and menu entry only hands its command over.
    auto bind = [dispatch = std::move(dispatch)](Command command) {
        // Each closure holds its own copy of dispatch and of its command; the dispatcher decides
        // where and when the command runs.
        return [dispatch, command = std::move(command)] { dispatch(command); };
    };

    root->setWindowTitle(QStringLiteral("Vandrel V1.3"));
    // Inherited by every widget whose font the window does not set itself.
    root->setFont(ui_font());
    // The position comes from the screen's size and the client area's size, before the menu bar
    // adds its height.
    const QSize screen = root->screen()->geometry().size();
    const WindowPosition at = centre_position(screen.width(), screen.height(), width, height);
    root->move(at.x, at.y);

    menuBar = new QMenuBar(root);
    root->setMenuBar(menuBar);
    fileMenu = menuBar->addMenu(QStringLiteral("文件"));
    fileMenu->setTearOffEnabled(false);
    fileMenu->setFont(ui_font());
    // The menu is the connection's context object, so the connection ends when the menu is
    // destroyed; the buttons below do the same with themselves.
    QObject::connect(fileMenu->addAction(QStringLiteral("生成模板示例")), &QAction::triggered, fileMenu, bind(func7));
    fileMenu->addSeparator();
    QObject::connect(fileMenu->addAction(QStringLiteral("查看说明文档")), &QAction::triggered, fileMenu, bind(func6));
    fileMenu->addSeparator();
    QObject::connect(fileMenu->addAction(QStringLiteral("预览第一份")), &QAction::triggered, fileMenu, bind(func8));
    QObject::connect(fileMenu->addAction(QStringLiteral("打开输出文件夹")), &QAction::triggered, fileMenu, bind(func9));
    QObject::connect(fileMenu->addAction(QStringLiteral("只生成部分行…")), &QAction::triggered, fileMenu, bind(func10));
    optionMenu = menuBar->addMenu(QStringLiteral("选项"));
    optionMenu->setTearOffEnabled(false);
    optionMenu->setFont(ui_font());
    // Choices read when a batch starts, like the date format: no command of their own.
    for (const OptionEntry& entry : option_entries) {
        QAction* option = optionMenu->addAction(qt_text(entry.title));
        option->setCheckable(true);
        // option_actions follows option_entries index for index; the date selector loop below
        // relies on that to find an entry's action.
        option_actions.append(option);
    }

    // The 700 x 400 pixels are the client area below the menu bar, where the positions count from.
    client = new QWidget(root);
    root->setCentralWidget(client);
    // The window grows by the menu bar's own height so that the client area keeps 700 x 400.
    root->resize(width, height + menuBar->sizeHint().height());

    grid = new QWidget(client);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(0);
    // With no margins or spacing, SetFixedSize fixes the grid to the size its cells ask for,
    // anchored at the client area's top-left corner.
    cells->setSizeConstraint(QLayout::SetFixedSize);

    const QFont song12 = songti(12);
    l1 = make_label(grid, QStringLiteral("Word模板"), song12, 15, 2);
    cells->addWidget(l1, 1, 1, Qt::AlignCenter);

    word_change_window = make_path_label(grid);
    cells->addWidget(word_change_window, 1, 2, Qt::AlignCenter);
    // The path label starts with the prompt, and word_text holds the same text until a path is
    // shown instead.
    word_change_textshow(qt_text(word_prompt));

    l2 = make_label(grid, QStringLiteral("Excel替换信息表"), song12, 15, 2);
    cells->addWidget(l2, 2, 1, Qt::AlignCenter);

    excel_change_window = make_path_label(grid);
    cells->addWidget(excel_change_window, 2, 2, Qt::AlignCenter);
    excel_change_textshow(qt_text(excel_prompt));

    b2 = make_button(grid, QStringLiteral("选择 Word文件"), 14, gold);
    cells->addWidget(b2, 1, 3, Qt::AlignCenter);
    QObject::connect(b2, &QPushButton::clicked, b2, bind(func1));

    b1 = make_button(grid, QStringLiteral("选择Excel文件"), 14, gold);
    cells->addWidget(b1, 2, 3, Qt::AlignCenter);
    QObject::connect(b1, &QPushButton::clicked, b1, bind(func2));
    // Activates the layout now, fixing the grid's size from its cells.
    cells->activate();

    // The placed buttons are children of client, outside the grid, at pixel positions counted from
    // the client area's top-left corner.
    Button_Serch = make_placed_button(client, QStringLiteral("开始"), gold, 20, 80);
    QObject::connect(Button_Serch, &QPushButton::clicked, Button_Serch, bind(func3));

    Button_push = make_placed_button(client, QStringLiteral("清空显示"), gold, 150, 80);
    QObject::connect(Button_push, &QPushButton::clicked, Button_push, bind(func4));

    lb_re_date = make_label(client, QStringLiteral("输出 日期/时间 格式选择"), song12, 28, 1);
    lb_re_date->setStyleSheet(QStringLiteral("QLabel { background-color: %1; }").arg(QLatin1String(gold)));
    lb_re_date->move(300, 80);

    for (std::string_view name : date_format_names)
        lb_re_date_List.append(qt_text(name));

    lb_re_date_Combo = new QComboBox(client);
    lb_re_date_Combo->setEditable(false);
    lb_re_date_Combo->setFont(song12);
    lb_re_date_Combo->addItems(lb_re_date_List);
    lb_re_date_Combo->setCurrentIndex(0);
    {
        QStyleOptionComboBox option;
        option.initFrom(lb_re_date_Combo);
        option.editable = false;
        // The style adds whatever it draws around a content of 28 zeros by one line, so the closed
        // box fits 28 characters under any platform style.
        const QSize text(text_width(song12, 28), text_height(song12, 1));
        lb_re_date_Combo->setFixedWidth(
            lb_re_date_Combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, lb_re_date_Combo).width());
    }
    // The closed box shows 28 characters; the open list is as wide as its longest name.
    lb_re_date_Combo->view()->setMinimumWidth(lb_re_date_Combo->view()->sizeHintForColumn(0));
    // The width is already fixed, so only the height follows the size hint.
    lb_re_date_Combo->adjustSize();
    lb_re_date_Combo->move(300, 100);
    // While dates follow their own Excel codes the selector plays no part, and says why.
    for (std::size_t i = 0; i < option_entries.size(); ++i) {
        // Only the excel_date_formats entry is linked to the selector; the other entries do not
        // change the window.
        if (option_entries[i].member != &Options::excel_date_formats)
            continue;
        // i also indexes option_actions, since the actions were appended in option_entries order.
        QAction* excel_dates = option_actions[static_cast<qsizetype>(i)];
        const auto follow = [this](bool on) {
            lb_re_date_Combo->setEnabled(!on);
            lb_re_date_Combo->setToolTip(on ? QStringLiteral("已打开菜单“选项”中的“日期按 Excel 中的显示格式输出”："
                                                             "日期和时间按它们在 Excel 中的格式输出，这里的选择不起作用")
                                            : QString());
        };
        QObject::connect(excel_dates, &QAction::toggled, lb_re_date_Combo, follow);
        // Applied once now, so the selector matches the entry's starting state before any toggle.
        follow(excel_dates->isChecked());
    }

    Button_quit = make_placed_button(client, QStringLiteral("退出程序"), red, 570, 80);
    QObject::connect(Button_quit, &QPushButton::clicked, Button_quit, bind(func5));

    info_label = new QGroupBox(QStringLiteral("程序运行信息"), client);
    auto* frame = new QVBoxLayout(info_label);
    frame->setContentsMargins(10, 10, 10, 10);
    // With a fixed-size layout, the group box wraps info_window plus its 10-pixel margins.
    frame->setSizeConstraint(QLayout::SetFixedSize);

    info_window = new InfoPane(info_label);
    info_window->setFont(fixed_font());
    info_window->setStyleSheet(QStringLiteral("QAbstractScrollArea { padding: 10px; }"));
    info_window->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    info_window->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Polishing applies the style sheet now, so frameWidth below already counts its 10-pixel
    // padding.
    info_window->ensurePolished();
    {
        const QFont font = info_window->font();
        // The frame width includes the 10-pixel padding of the style sheet.
        const int frame_width = info_window->frameWidth();
        const int bar = info_window->verticalScrollBar()->sizeHint().width();
        // There is room for 85 zeros and 15 lines plus the frame on both sides; the scroll bar is
        // always shown and gets its own width, so it never covers text.
        info_window->setFixedSize(text_width(font, 85) + 2 * frame_width + bar,
                                  text_height(font, 15) + 2 * frame_width);
    }
    frame->addWidget(info_window);
    frame->activate();
    info_label->move(20, 120);

    // The notice goes through info_append, so it counts toward the kept lines like any later text.
    show_str = startup_notice();
    info_append(show_str);
}

void GUI::word_change_textshow(const QString& text)
{
    word_text = text;
    word_change_window->setPath(text);
}

void GUI::excel_change_textshow(const QString& text)
{
    excel_text = text;
    excel_change_window->setPath(text);
}

void GUI::info_append(const QString& text)
{
    // toStdString gives UTF-8, so both entries share one path.
    info_append_utf8(text.toStdString());
}

void GUI::info_append_utf8(std::string_view text)
{
    info_window->appendUtf8(text);
    // Trimming comes before scrolling, so the end scrolled to is the end of the trimmed pane's
    // scroll range.
    keep_last_lines(info_window, info_lines_kept);
    info_window->scrollToEnd();
}

void GUI::info_clear()
{
    // The notice goes as well: the pane then counts as never trimmed, and a later trim puts the
    // notice first again.
    info_window->clear();
}

void GUI::info_drop()
{
    info_window->clear();
    info_window->appendText(dropped_lines_notice(std::max<qsizetype>(info_lines_kept, 1)) + u'\n');
}

} // namespace vandrel
