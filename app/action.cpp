#include "app/action.h"

#include "app/choosers.h"
#include "app/chosen_paths.h"
#include "app/desktop.h"
#include "app/option_settings.h"
#include "app/rows_dialog.h"
#include "batch/batch.h"
#include "batch/output_name.h"
#include "batch/prompts.h"
#include "batch/run_command.h"
#include "batch/show_info.h"
#include "office/platform.h"
#include "samples/instructions.h"
#include "samples/samples.h"

#include <QStandardPaths>

#include <cstdio>
#include <exception>
#include <optional>
#include <thread>

namespace vandrel {

Action::Action(QMainWindow* master_window)
    : master(master_window)
{
    gui = std::make_unique<GUI>(
        master, &Action::thread_gui,
        [this] { func_word(); }, [this] { func_excel(); }, [this] { func_start(); }, [this] { func_push(); },
        [this] { func_quit(); }, [this] { open_shuoming(); }, [this] { make_muban(); }, [this] { func_preview(); },
        [this] { open_output_folder(); }, [this] { func_rows(); });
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

namespace {

// The request for the window's two labels and menu, or none when a file is not chosen yet
// (the pane says which).
std::optional<BatchRequest> window_request(QtUi& ui)
{
    auto [word, excel] = ui.paths();
    if (!paths_chosen(ui, word, excel))
        return std::nullopt;
    BatchRequest request = request_for(std::move(word), std::move(excel));
    request.options = ui.options();
    return request;
}

// Makes what request asks once the batch before has ended.
void start_batch(QtUi& ui, BatchRequest& request)
{
    const BatchTurn turn(ui);
    // Read once the turn has come, as the table is about to be read: a change made while the
    // batch before ran counts, one made from now on is for the next batch.
    request.date_format = ui.date_format();
    vandrel::func_start(request, ui);
}

} // namespace

void Action::func_start()
{
    run([this] {
        if (std::optional<BatchRequest> request = window_request(*ui_))
            start_batch(*ui_, *request);
    });
}

void Action::func_rows()
{
    run([this] {
        std::optional<BatchRequest> request = window_request(*ui_);
        if (!request)
            return;
        const std::optional<RowSelection> rows = ask_rows(*ui_);
        if (!rows)
            return;
        request->rows = *rows;
        start_batch(*ui_, *request);
    });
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

namespace {

// Opens path on the UI thread; the pane says so when the desktop has no program for it.
void open_on_desktop(QtUi& ui, const std::string& path, std::string_view what)
{
    const QString shown = QString::fromStdString(path);
    if (!ui.on_ui([&](GUI&) { return Desktop::open(shown); }))
        show_info(ui, "无法打开" + std::string(what) + "（系统中没有能打开它的程序）：" + path);
}

} // namespace

void Action::func_preview()
{
    run([this] {
        std::optional<BatchRequest> request = window_request(*ui_);
        if (!request)
            return;
        request->make = Make::preview;
        request->date_format = ui_->date_format();
        const std::string path = vandrel::func_start(*request, *ui_);
        if (!path.empty())
            open_on_desktop(*ui_, path, "预览文件");
    });
}

void Action::open_output_folder()
{
    run([this] {
        const std::string word = ui_->word_path();
        if (!is_chosen(word, word_prompt)) {
            show_info(*ui_, "请选择Word文件");
            return;
        }
        std::string folder = output_naming(word).folder;
        if (folder.empty())
            folder = ".";
        open_on_desktop(*ui_, folder, "输出文件夹");
    });
}

} // namespace vandrel
