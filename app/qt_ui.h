#pragma once
// The window program's side of vandrel::Log, and what the front end reads from the window. Pane lines are queued, and the UI thread puts what
// has gathered into the pane at most once per repaint interval, in slices short enough to serve
// clicks in between, so a command never waits for the pane. Every other call is carried out by
// the UI thread while the calling command thread waits, once the lines that thread queued before
// are in the pane. One queue for all threads keeps each thread's lines in the order it wrote them.

#include "batch/log.h"
#include "batch/options.h"
#include "gui/gui.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vandrel {

class QtUi final : public Log {
public:
    // Serves gui's window; must be constructed on the UI thread, whose event loop then carries the calls out.
    explicit QtUi(GUI& gui);

    // Queues text for the pane and returns; waits only while the queue is full. Throws UiClosed
    // once the window is gone; text queued just before it went is dropped.
    void append(std::string_view text) override;
    // Writes the line to standard output; lines from several threads do not mix.
    void diagnostic(std::string_view line) override;

    // The current text of the template path label and of the workbook path label.
    std::string word_path();
    std::string excel_path();
    // Both, read in one call.
    std::pair<std::string, std::string> paths();
    // The selected date/time format name.
    std::string date_format();
    // The options turned on in the menu "选项".
    Options options();

    // Deletes the whole content of the info pane, and the lines still on their way to it.
    void clear_info();
    // Shows path in the template path label.
    void set_word_path(const std::string& path);
    // Shows path in the workbook path label.
    void set_excel_path(const std::string& path);
    // Destroys the main window, which ends the event loop.
    void destroy_window();
    // Puts every line queued so far, by any thread, into the pane; a command thread waits for it.
    void flush();

    // Runs task(gui) on the UI thread, once the lines the calling thread queued before are in
    // the pane, while the caller waits, and returns its result. Throws UiClosed when the call
    // was not carried out: the window is gone or the loop has stopped.
    template <class Task>
    std::invoke_result_t<Task&, GUI&> on_ui(Task&& task);

    // The object the calls are queued on.
    QObject* context() { return &context_; }

private:
    // Puts queued lines into the pane, a slice at a time, until everything thread queued
    // before is in (every thread's lines without one). UI thread only.
    void show_queued_of(std::optional<std::thread::id> thread);
    // Inserts the next slice of the queue, of at most max_lines lines, and arranges the one
    // after it. UI thread only.
    void show_slice(std::size_t max_lines);
    // Takes up to max_lines whole lines off the front of the queue, into into when given.
    // With queue_mutex_ held.
    void take_locked(std::size_t max_lines, std::string* into);
    // Arranges the next slice: at the end of the interval that began with the last one. UI thread only.
    void show_soon();
    // The most lines the pane keeps. UI thread only.
    std::size_t pane_bound() const;

    QObject context_;
    QPointer<QMainWindow> window_;
    GUI& gui_;

    std::mutex queue_mutex_;
    // Signalled when part of the queue has been taken and when the window has gone.
    std::condition_variable queue_taken_;
    // The appended text from queued_from_ on is not yet in the pane; it holds queued_lines_ lines.
    std::string queued_;
    std::size_t queued_from_ = 0;
    std::size_t queued_lines_ = 0;
    // Bytes ever appended and ever taken off the queue (shown or cleared).
    std::uint64_t appended_ = 0;
    std::uint64_t taken_ = 0;
    // For each thread with text still queued, where its last text ends (as appended_ counts).
    std::vector<std::pair<std::thread::id, std::uint64_t>> ends_;
    // Whether a show_soon is on its way or the slices are under way.
    bool show_posted_ = false;
    // The most lines the pane keeps, as the UI thread last read it.
    std::size_t kept_lines_ = 100000;
    // Whether lines were dropped off the queue since the last slice, so the pane starts again.
    bool gap_ = false;
    // Set on the UI thread as the window is destroyed.
    std::atomic<bool> closed_ = false;

    // The slice being inserted, kept to reuse its memory. UI thread only.
    std::string slice_;
    // Starts the next slice; lives on the UI thread.
    QTimer pace_;
    // Since the start of the last slice.
    QElapsedTimer since_shown_;
};

template <class Task>
std::invoke_result_t<Task&, GUI&> QtUi::on_ui(Task&& task)
{
    using Result = std::invoke_result_t<Task&, GUI&>;
    bool ran = false;
    std::exception_ptr failure;
    [[maybe_unused]] std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    const std::thread::id caller = std::this_thread::get_id();

    auto run = [&] {
        // Read on the UI thread only, so this check cannot race the window's deletion.
        if (!window_)
            return;
        ran = true;
        try {
            show_queued_of(caller);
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
