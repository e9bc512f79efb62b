#pragma once
// The controller: owns the window's GUI and implements every command. Each command runs on a
// thread of its own (thread_gui) and reaches the window only through ui().

#include "app/qt_ui.h"
#include "gui/gui.h"

#include <QMainWindow>

#include <functional>
#include <memory>

namespace vandrel {

class Action {
public:
    // Builds the whole window on master, the program's main window.
    explicit Action(QMainWindow* master);
    ~Action();

    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    // Runs func on a new detached thread and returns at once; never blocks the UI thread.
    static void thread_gui(std::function<void()> func);

    // "选择 Word文件": choose the template.
    void func_word();
    // "选择Excel文件": choose the workbook.
    void func_excel();
    // "开始": one filled document per data row.
    void func_start();
    // "清空显示": clear the info pane.
    void func_push();
    // "退出程序": destroy the main window, which ends the program.
    void func_quit();
    // "查看说明文档": show the instructions.
    void open_shuoming();
    // "生成模板示例": write the sample template and workbook beside the program, or into the
    // documents folder where the program's folder cannot be written.
    void make_muban();
    // "预览第一份": the first row's document in a temporary folder, opened in the word processor.
    void func_preview();
    // "打开输出文件夹": the template's folder, where the documents go, in the file manager.
    void open_output_folder();
    // "只生成部分行…": asks which sheet rows, then makes those as "开始" would.
    void func_rows();

    // The window the commands talk to, for the calling command thread.
    QtUi& ui() { return *ui_; }

    QMainWindow* master;
    std::unique_ptr<GUI> gui;

private:
    // Runs one command body; a failure is caught here, logged to standard error and shown in the pane.
    void run(const std::function<void()>& body);

    std::unique_ptr<QtUi> ui_;
};

} // namespace vandrel
