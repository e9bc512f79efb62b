// The window program with a scripted start, for test_quit and test_qt_ui:
//   quit_probe busy|close|waiting
//   quit_probe batch TEMPLATE WORKBOOK
// Ends the way the program ends; its exit status is what the tests check.
#include "app/action.h"
#include "app/choosers.h"
#include "app/window_main.h"
#include "batch/run_command.h"
#include "batch/show_info.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

namespace {

std::atomic<int> logged = 0;

// Commands that log until the window is gone.
void start_loggers(vandrel::Action& action, int count)
{
    for (int i = 0; i < count; ++i)
        vandrel::Action::thread_gui([&action] {
            vandrel::run_command(action.ui(), [&action] {
                for (;;) {
                    vandrel::show_info(action.ui(), "批次行");
                    ++logged;
                }
            });
        });
}

} // namespace

int main(int argc, char** argv)
{
    const char* scenario = argc > 1 ? argv[1] : "";
    // Written without a line feed: only the flush at the end gets it out.
    std::cout << "probe-started";

    vandrel::run_window(argc, argv, [scenario, argc, argv](vandrel::Action& action) {
        if (std::strcmp(scenario, "busy") == 0) {
            // "退出程序" while commands are logging.
            start_loggers(action, 8);
            vandrel::Action::thread_gui([&action] {
                while (logged < 100)
                    std::this_thread::yield();
                action.func_quit();
            });
        } else if (std::strcmp(scenario, "close") == 0) {
            // The title bar's close button while commands are logging.
            start_loggers(action, 8);
            QTimer::singleShot(50, action.master, [&action] { action.master->close(); });
        } else if (std::strcmp(scenario, "batch") == 0 && argc > 3) {
            // "退出程序" while a batch of the pair chosen through the choosers is under way.
            const QString word = QString::fromLocal8Bit(argv[2]);
            const QString excel = QString::fromLocal8Bit(argv[3]);
            vandrel::GUI& gui = *action.gui;
            vandrel::FileChooser::setNextAnswers({word, excel});
            gui.b2->click();
            auto* poll = new QTimer(action.master);
            QObject::connect(poll, &QTimer::timeout, action.master, [&gui, poll, word, excel, step = 0]() mutable {
                if (step == 0 && gui.word_text == word) {
                    gui.b1->click();
                    step = 1;
                } else if (step == 1 && gui.excel_text == excel) {
                    gui.Button_Serch->click();
                    step = 2;
                } else if (step == 2 && gui.info_window->toPlainText().count(QStringLiteral("#生成新文件：")) >= 20) {
                    poll->stop();
                    gui.Button_quit->click();
                }
            });
            poll->start(1);
        } else if (std::strcmp(scenario, "waiting") == 0) {
            // A command is blocked on a UI call at the moment the window goes and the loop ends.
            QTimer::singleShot(0, [&action] {
                vandrel::Action::thread_gui([&action] { action.func_push(); });
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                delete action.master;
            });
        }
    });
}
