#pragma once
// The window program's side of vandrel::Ui: every call is carried out by the UI thread while the
// calling command thread waits, so one command's lines reach the pane in the order it wrote them.

#include "batch/ui.h"
#include "gui/gui.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vandrel {

class QtUi final : public Ui {
public:
    // Serves gui's window; must be constructed on the UI thread, whose event loop then carries the calls out.
    explicit QtUi(GUI& gui);

    void append(std::string_view text) override;
    std::string word_path() override;
    std::string excel_path() override;
    std::string date_format() override;
    Options options() override;
    // Writes the line to standard output; lines from several threads do not mix.
    void diagnostic(std::string_view line) override;

    // Deletes the whole content of the info pane.
    void clear_info();
    // Shows path in the template path label.
    void set_word_path(const std::string& path);
    // Shows path in the workbook path label.
    void set_excel_path(const std::string& path);
    // Destroys the main window, which ends the event loop.
    void destroy_window();

    // Runs task(gui) on the UI thread while the caller waits and returns its result. Throws
    // UiClosed when the call was not carried out: the window is gone or the loop has stopped.
    template <class Task>
    std::invoke_result_t<Task&, GUI&> on_ui(Task&& task);

    // The object the calls are queued on.
    QObject* context() { return &context_; }

private:
    QObject context_;
    QPointer<QMainWindow> window_;
    GUI& gui_;
};

template <class Task>
std::invoke_result_t<Task&, GUI&> QtUi::on_ui(Task&& task)
{
    using Result = std::invoke_result_t<Task&, GUI&>;
    bool ran = false;
    std::exception_ptr failure;
    [[maybe_unused]] std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};

    auto run = [&] {
        // Read on the UI thread only, so this check cannot race the window's deletion.
        if (!window_)
            return;
        ran = true;
        try {
            if constexpr (std::is_void_v<Result>)
                task(gui_);
            else
                result.emplace(task(gui_));
        } catch (...) {
            // Never let a failure unwind through the event loop; the waiting thread rethrows it.
            failure = std::current_exception();
        }
    };

    // A blocking queued call from the UI thread to itself would wait for ever.
    if (QThread::currentThread() == context_.thread())
        run();
    else
        // Once the loop has quit, the queued call can be dropped unrun and still return: "ran" tells.
        QMetaObject::invokeMethod(&context_, run, Qt::BlockingQueuedConnection);

    if (!ran)
        throw UiClosed();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
}

} // namespace vandrel
