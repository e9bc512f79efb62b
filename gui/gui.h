#pragma once
// The main window: every widget and nothing else. Each button and menu entry hands its command
// to the dispatcher it was given (Action::thread_gui) and does nothing more.

#include "gui/path_label.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>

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

    // Builds the whole window on master; func1..func7 are func_word, func_excel, func_start,
    // func_push, func_quit, open_shuoming and make_muban.
    GUI(QMainWindow* master, Dispatch dispatch, Command func1, Command func2, Command func3, Command func4,
        Command func5, Command func6, Command func7);

    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;

    // Shows text as the template path.
    void word_change_textshow(const QString& text);
    // Shows text as the workbook path.
    void excel_change_textshow(const QString& text);

    // Appends text as it is at the end of the info pane and scrolls to the end.
    void info_append(const QString& text);
    // Deletes the whole content of the info pane.
    void info_clear();

    QMainWindow* root;
    QMenuBar* menuBar;
    QMenu* fileMenu;
    QLabel* l1;
    QString word_text;
    PathLabel* word_change_window;
    QLabel* l2;
    QString excel_text;
    PathLabel* excel_change_window;
    QPushButton* b2;
    QPushButton* b1;
    QPushButton* Button_Serch;
    QPushButton* Button_push;
    QLabel* lb_re_date;
    QStringList lb_re_date_List;
    QComboBox* lb_re_date_Combo;
    QPushButton* Button_quit;
    QGroupBox* info_label;
    QPlainTextEdit* info_window;
    QString show_str;

    // The client area below the menu bar, parent of every placed widget.
    QWidget* client;
    // Holds the grid of rows 1-2, anchored at the client area's top-left corner.
    QWidget* grid;
};

// The 13 date/time format names of the selector, in order.
QStringList date_format_names();

// The notice shown in the info pane at start-up.
QString startup_notice();

} // namespace vandrel
