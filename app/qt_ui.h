#pragma once
// The window program's side of vandrel::Ui. Pane lines are queued and reach the pane in one
// insertion per repaint interval, so a command never waits for the UI thread to show them; every
// other call is carried out by the UI thread while the calling command thread waits, once the
// lines queued before it are in the pane. One queue for all threads keeps each thread's lines in
// the order it wrote them.

#include "batch/ui.h"
#include "gui/gui.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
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

    // Queues text for the pane and returns; waits only while the queue is full. Throws UiClosed
    // once the window is gone; text queued just before it went is dropped.
    void append(std::string_view text) override;
    std::string word_path() override;
    std::string excel_path() override;
    std::string date_format() override;
    // Writes the line to standard output; lines from several threads do not mix.
    void diagnostic(std::string_view line) override;

    // Deletes the whole content of the info pane, and the lines still on their way to it.
    void clear_info();
    // Shows path in the template path label.
    void set_word_path(const std::string& path);
    // Shows path in the workbook path label.
    void set_excel_path(const std::string& path);
    // Destroys the main window, which ends the event loop.
    void destroy_window();
    // Puts every line queued so far into the pane; a command thread waits for it.
    void flush();

    // Runs task(gui) on the UI thread, once the lines queued before are in the pane, while the
    // caller waits, and returns its result. Throws UiClosed when the call was not carried out:
    // the window is gone or the loop has stopped.
    template <class Task>
    std::invoke_result_t<Task&, GUI&> on_ui(Task&& task);

    // The object the calls are queued on.
    QObject* context() { return &context_; }

private:
    // Moves the queued text into the pane in one insertion. UI thread only.
    void show_queued();
    // Shows the queue now, or at the end of the repaint interval of the last insertion. UI thread only.
    void show_soon();

    QObject context_;
    QPointer<QMainWindow> window_;
    GUI& gui_;

    std::mutex queue_mutex_;
    // Signalled when the queue has been taken and when the window has gone.
    std::condition_variable queue_taken_;
    // The appended text not yet in the pane, and the number of lines in it.
    std::string queued_;
    std::size_t queued_lines_ = 0;
    // The text being inserted, kept to reuse its memory.
    std::string shown_;
    // Whether a show_soon is on its way for the queue.
    bool show_posted_ = false;
    // Set on the UI thread as the window is destroyed.
    std::atomic<bool> closed_ = false;

    // Ends the wait of show_soon; lives on the UI thread.
    QTimer pace_;
    // Since the start of the last insertion.
    QElapsedTimer since_shown_;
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
            show_queued();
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
