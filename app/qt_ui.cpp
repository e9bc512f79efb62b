#include "app/qt_ui.h"

#include <algorithm>
#include <cstdio>

namespace vandrel {

namespace {

// The pane takes its lines at most once per interval: one insertion of many lines costs far
// less than many insertions of a few, and the repaint follows it.
constexpr int repaint_interval_ms = 30;
// A command that logs faster than the pane takes lines waits once this much is queued, so the
// queue's memory and the time of one insertion (while which no click is served) stay bounded.
constexpr std::size_t queue_lines_limit = 20000;
constexpr std::size_t queue_bytes_limit = std::size_t{2} << 20;

QString from_utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string to_utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

QtUi::QtUi(GUI& gui) : window_(gui.root), gui_(gui)
{
    pace_.setSingleShot(true);
    QObject::connect(&pace_, &QTimer::timeout, &context_, [this] { show_queued(); });
    // Wakes the commands waiting on a full queue: nothing will take it any more.
    QObject::connect(gui.root, &QObject::destroyed, &context_, [this] {
        const std::lock_guard lock(queue_mutex_);
        closed_ = true;
        queue_taken_.notify_all();
    });
}

void QtUi::append(std::string_view text)
{
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (QThread::currentThread() == context_.thread()) {
        if (!window_)
            throw UiClosed();
        {
            const std::lock_guard lock(queue_mutex_);
            queued_.append(text);
            queued_lines_ += lines;
        }
        show_queued();
        return;
    }
    bool post = false;
    {
        std::unique_lock lock(queue_mutex_);
        queue_taken_.wait(lock, [&] {
            return closed_ || queued_.empty() ||
                   (queued_lines_ < queue_lines_limit && queued_.size() < queue_bytes_limit);
        });
        if (closed_)
            throw UiClosed();
        queued_.append(text);
        queued_lines_ += lines;
        post = !std::exchange(show_posted_, true);
    }
    if (post)
        QMetaObject::invokeMethod(&context_, [this] { show_soon(); }, Qt::QueuedConnection);
}

void QtUi::show_soon()
{
    if (since_shown_.isValid() && since_shown_.elapsed() < repaint_interval_ms) {
        if (!pace_.isActive())
            pace_.start(static_cast<int>(repaint_interval_ms - since_shown_.elapsed()));
        return;
    }
    show_queued();
}

void QtUi::show_queued()
{
    {
        const std::lock_guard lock(queue_mutex_);
        shown_.swap(queued_);
        queued_.clear();
        queued_lines_ = 0;
        show_posted_ = false;
    }
    queue_taken_.notify_all();
    if (shown_.empty())
        return;
    const QString text = from_utf8(shown_);
    shown_.clear();
    // Queued just before the window went: dropped.
    if (!window_)
        return;
    // Counted from the start: an insertion that takes longer than the interval is followed by
    // the next one at once, not after another interval.
    since_shown_.start();
    gui_.info_append(text);
}

std::string QtUi::word_path()
{
    return to_utf8(on_ui([](GUI& gui) { return gui.word_text; }));
}

std::string QtUi::excel_path()
{
    return to_utf8(on_ui([](GUI& gui) { return gui.excel_text; }));
}

std::string QtUi::date_format()
{
    return to_utf8(on_ui([](GUI& gui) { return gui.lb_re_date_Combo->currentText(); }));
}

void QtUi::diagnostic(std::string_view line)
{
    static std::mutex output;
    const std::lock_guard lock(output);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void QtUi::clear_info()
{
    // What is still on its way was written before the clear, so it goes too, without being shown first.
    {
        const std::lock_guard lock(queue_mutex_);
        queued_.clear();
        queued_lines_ = 0;
    }
    queue_taken_.notify_all();
    on_ui([](GUI& gui) { gui.info_clear(); });
}

void QtUi::set_word_path(const std::string& path)
{
    const QString shown = from_utf8(path);
    on_ui([&](GUI& gui) { gui.word_change_textshow(shown); });
}

void QtUi::set_excel_path(const std::string& path)
{
    const QString shown = from_utf8(path);
    on_ui([&](GUI& gui) { gui.excel_change_textshow(shown); });
}

void QtUi::destroy_window()
{
    // Deleted from the event loop, never from inside a handler of one of its own widgets.
    on_ui([](GUI& gui) { gui.root->deleteLater(); });
}

void QtUi::flush()
{
    on_ui([](GUI&) {});
}

} // namespace vandrel
