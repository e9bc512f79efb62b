#include "app/action.h"

#include "app/choosers.h"
#include "app/option_settings.h"
#include "batch/batch.h"
#include "batch/run_command.h"
#include "batch/show_info.h"
#include "office/platform.h"
#include "samples/instructions.h"
#include "samples/samples.h"

#include <QStandardPaths>

#include <cstdio>
#include <exception>
#include <thread>

namespace vandrel {

Action::Action(QMainWindow* master_window)
    : master(master_window)
{
    gui = std::make_unique<GUI>(
        master, &Action::thread_gui,
        [this] { func_word(); }, [this] { func_excel(); }, [this] { func_start(); }, [this] { func_push(); },
        [this] { func_quit(); }, [this] { open_shuoming(); }, [this] { make_muban(); });
    remember_options(*gui);
    ui_ = std::make_unique<QtUi>(*gui);
}

Action::~Action() = default;

void Action::thread_gui(std::function<void()> func)
{
    try {
        std::thread([func = std::move(func)] {
            // An exception leaving a thread would end the whole process.
            try {
                func();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "vandrel: command failed: %s\n", e.what());
            } catch (...) {
                std::fputs("vandrel: command failed\n", stderr);
            }
        }).detach();
    } catch (const std::exception& e) {
        // Called from a button handler: nothing may unwind into the event loop.
        std::fprintf(stderr, "vandrel: could not start a command thread: %s\n", e.what());
    }
}

void Action::run(const std::function<void()>& body)
{
    run_command(*ui_, body, "vandrel: ");
}

void Action::func_word()
{
    run([this] { choose_word(*ui_); });
}

void Action::func_excel()
{
    run([this] { choose_excel(*ui_); });
}

void Action::func_start()
{
    run([this] { vandrel::func_start(*ui_); });
}

void Action::func_push()
{
    // Two calls: a line logged by another command in between stays above the clear line.
    run([this] {
        ui_->clear_info();
        show_info(*ui_, "------------------已清空历史信息显示-----------------------");
    });
}

void Action::func_quit()
{
    run([this] { ui_->destroy_window(); });
}

void Action::open_shuoming()
{
    run([this] { vandrel::open_shuoming(*ui_); });
}

void Action::make_muban()
{
    run([this] {
        // The desktop's documents folder (~/文档 on a Chinese one), for an installed program
        // whose folder the user cannot write.
        const std::string documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
        vandrel::make_muban(*ui_, office::path_text(office::executable_folder()), documents);
    });
}

} // namespace vandrel
