#pragma once
// The main window: every widget and nothing else. Each button and menu entry hands its command
// to the dispatcher it was given (Action::thread_gui) and does nothing more.

#include "gui/info_pane.h"
#include "gui/path_label.h"

#include <QAction>
#include <QComboBox>
#include <QList>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

namespace vandrel {

class GUI {
public:
    // One command of the controller, already bound to it.
    using Command = std::function<void()>;
    // Runs a command away from the UI thread; called by the buttons and menu entries.
    using Dispatch = std::function<void(Command)>;

    // Size of the client area below the menu bar, in pixels.
    static constexpr int width = 700;
    static constexpr int height = 400;

    // Builds the whole window on master; func1..func10 are func_word, func_excel, func_start,
    // func_push, func_quit, open_shuoming, make_muban, func_preview, open_output_folder and
    // func_rows.
    GUI(QMainWindow* master, Dispatch dispatch, Command func1, Command func2, Command func3, Command func4,
        Command func5, Command func6, Command func7, Command func8, Command func9, Command func10);

    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;

    // Shows text as the template path.
    void word_change_textshow(const QString& text);
    // Shows text as the workbook path.
    void excel_change_textshow(const QString& text);

    // Appends text as it is at the end of the info pane and scrolls to the end. Past
    // info_lines_kept lines the oldest go, and from then on the first line says so.
    void info_append(const QString& text);
    // The same for text in UTF-8.
    void info_append_utf8(std::string_view text);
    // Deletes the whole content of the info pane.
    void info_clear();
    // Deletes the whole content of the info pane for newer lines that take its place: only the
    // line saying that older ones are gone stays, first.
    void info_drop();

    // The main window, as passed in.
    QMainWindow* root;
    // The window's menu bar, holding fileMenu.
    QMenuBar* menuBar;
    // "文件": "生成模板示例", a separator, "查看说明文档", a separator, "预览第一份", "打开输出文件夹",
    // "只生成部分行…".
    QMenu* fileMenu;
    // "选项", after "文件": one checkable entry per option, in the order of option_entries.
    QMenu* optionMenu;
    // The entries of optionMenu; their checked states are the only record of the options.
    QList<QAction*> option_actions;
    // "Word模板", grid row 1, column 1.
    QLabel* l1;
    // The chosen template path, or its prompt; the only record of the choice.
    QString word_text;
    // Shows word_text, grid row 1, column 2.
    PathLabel* word_change_window;
    // "Excel替换信息表", grid row 2, column 1.
    QLabel* l2;
    // The chosen workbook path, or its prompt; the only record of the choice.
    QString excel_text;
    // Shows excel_text, grid row 2, column 2.
    PathLabel* excel_change_window;
    // "选择 Word文件" (func_word), grid row 1, column 3.
    QPushButton* b2;
    // "选择Excel文件" (func_excel), grid row 2, column 3.
    QPushButton* b1;
    // "开始" (func_start) at (20, 80).
    QPushButton* Button_Serch;
    // "清空显示" (func_push) at (150, 80).
    QPushButton* Button_push;
    // "输出 日期/时间 格式选择" at (300, 80).
    QLabel* lb_re_date;
    // The 13 date/time format names, in the order of date_format_names.
    QStringList lb_re_date_List;
    // The read-only format selector at (300, 100); its current text is the chosen format. It is
    // disabled, with a tooltip saying why, while "日期按 Excel 中的显示格式输出" is checked.
    QComboBox* lb_re_date_Combo;
    // "退出程序" (func_quit) at (570, 80).
    QPushButton* Button_quit;
    // The frame "程序运行信息" at (20, 120) around info_window.
    QGroupBox* info_label;
    // The info pane: the start-up notice, then the log lines.
    InfoPane* info_window;
    // The most lines the info pane keeps, besides the one saying that older ones are gone.
    qsizetype info_lines_kept = 100000;
    // The start-up notice.
    QString show_str;

    // The client area below the menu bar, parent of every placed widget.
    QWidget* client;
    // Holds the grid of rows 1-2, anchored at the client area's top-left corner.
    QWidget* grid;
};

// The notice shown in the info pane at start-up.
QString startup_notice();

// The first line of an info pane that no longer shows its oldest lines, keeping kept of them.
QString dropped_lines_notice(qsizetype kept);

} // namespace vandrel
