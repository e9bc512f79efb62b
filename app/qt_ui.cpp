#include "app/qt_ui.h"

#include <algorithm>
#include <cstdio>

namespace vandrel {

namespace {

// Lines that arrive together go into the pane together, at most once per interval: one
// insertion of many lines costs far less than many insertions of a few, and one repaint follows.
constexpr int repaint_interval_ms = 30;
// The most lines one insertion takes: between two, the window serves clicks and repaints.
constexpr std::size_t slice_lines = 16384;
// A command waits while this much text is queued, however few lines it holds.
constexpr std::size_t queue_bytes_limit = std::size_t{8} << 20;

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
    QObject::connect(&pace_, &QTimer::timeout, &context_, [this] { show_slice(slice_lines); });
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
    const bool on_ui_thread = QThread::currentThread() == context_.thread();
    if (on_ui_thread && !window_)
        throw UiClosed();
    bool post = false;
    {
        std::unique_lock lock(queue_mutex_);
        if (!on_ui_thread)
            queue_taken_.wait(lock, [&] {
                const std::size_t held = queued_.size() - queued_from_;
                return closed_ || held == 0 || held < queue_bytes_limit;
            });
        if (closed_)
            throw UiClosed();
        queued_.append(text);
        queued_lines_ += lines;
        appended_ += text.size();
        const std::thread::id self = std::this_thread::get_id();
        const auto own = std::find_if(ends_.begin(), ends_.end(), [&](const auto& end) { return end.first == self; });
        if (own != ends_.end())
            own->second = appended_;
        else
            ends_.emplace_back(self, appended_);
        // Lines beyond the last the pane keeps would be pushed out as soon as they were in;
        // dropped a slice at a time, and the pane starts again from what is left.
        if (queued_lines_ > kept_lines_ + slice_lines) {
            take_locked(queued_lines_ - kept_lines_, nullptr);
            gap_ = true;
        }
        post = !on_ui_thread && !std::exchange(show_posted_, true);
    }
    // The UI thread's own lines are shown at once, after everything queued before them.
    if (on_ui_thread)
        show_queued_of(std::nullopt);
    else if (post)
        QMetaObject::invokeMethod(&context_, [this] { show_soon(); }, Qt::QueuedConnection);
}

void QtUi::take_locked(std::size_t max_lines, std::string* into)
{
    std::size_t cut = queued_from_;
    for (std::size_t n = 0; n < max_lines && cut < queued_.size(); ++n) {
        const std::size_t end = queued_.find('\n', cut);
        cut = end == std::string::npos ? queued_.size() : end + 1;
        if (end != std::string::npos)
            --queued_lines_;
    }
    if (into)
        into->assign(queued_, queued_from_, cut - queued_from_);
    taken_ += cut - queued_from_;
    queued_from_ = cut;
    // The taken front goes once it is half the buffer, so the buffer stays within twice what is queued.
    if (queued_from_ == queued_.size()) {
        queued_.clear();
        queued_from_ = 0;
    } else if (queued_from_ > queued_.size() / 2) {
        queued_.erase(0, queued_from_);
        queued_from_ = 0;
    }
    std::erase_if(ends_, [&](const auto& end) { return end.second <= taken_; });
}

std::size_t QtUi::pane_bound() const
{
    return static_cast<std::size_t>(std::max<qsizetype>(gui_.info_lines_kept, 1));
}

void QtUi::show_soon()
{
    if (pace_.isActive())
        return;
    const qint64 waited = since_shown_.isValid() ? since_shown_.elapsed() : repaint_interval_ms;
    pace_.start(static_cast<int>(std::max<qint64>(0, repaint_interval_ms - waited)));
}

void QtUi::show_slice(std::size_t max_lines)
{
    bool more = false;
    bool gap = false;
    {
        const std::lock_guard lock(queue_mutex_);
        kept_lines_ = pane_bound();
        take_locked(max_lines, &slice_);
        gap = std::exchange(gap_, false);
        more = queued_from_ < queued_.size();
        show_posted_ = more;
    }
    queue_taken_.notify_all();
    // Queued just before the window went: dropped.
    if (!window_)
        return;
    if (gap)
        gui_.info_drop();
    if (slice_.empty())
        return;
    since_shown_.start();
    gui_.info_append_utf8(slice_);
    // The next slice comes once the events waiting meanwhile (clicks, repaints) are served,
    // which a zero timeout waits for.
    if (more && !pace_.isActive())
        pace_.start(0);
}

void QtUi::show_queued_of(std::optional<std::thread::id> thread)
{
    for (;;) {
        {
            const std::lock_guard lock(queue_mutex_);
            kept_lines_ = pane_bound();
            const bool waiting = thread ? std::any_of(ends_.begin(), ends_.end(),
                                                      [&](const auto& end) { return end.first == *thread; })
                                        : queued_from_ < queued_.size();
            if (!waiting)
                return;
        }
        show_slice(slice_lines);
    }
}

std::string QtUi::word_path()
{
    return to_utf8(on_ui([](GUI& gui) { return gui.word_text; }));
}

std::string QtUi::excel_path()
{
    return to_utf8(on_ui([](GUI& gui) { return gui.excel_text; }));
}

std::pair<std::string, std::string> QtUi::paths()
{
    const auto [word, excel] =
        on_ui([](GUI& gui) { return std::pair<QString, QString>(gui.word_text, gui.excel_text); });
    return {to_utf8(word), to_utf8(excel)};
}

std::string QtUi::date_format()
{
    return to_utf8(on_ui([](GUI& gui) { return gui.lb_re_date_Combo->currentText(); }));
}

Options QtUi::options()
{
    return on_ui([](GUI& gui) {
        Options chosen;
        for (qsizetype i = 0; i < gui.option_actions.size(); ++i)
            chosen.*(option_entries[static_cast<std::size_t>(i)].member) = gui.option_actions[i]->isChecked();
        return chosen;
    });
}

void QtUi::diagnostic(std::string_view line)
{
    static std::mutex output;
    const std::lock_guard lock(output);
    // Not flushed line by line: a batch writes two lines per row on the thread that saves the
    // documents, and a write each would slow it. A terminal still gets each line at once, and the
    // program's end flushes the rest.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void QtUi::clear_info()
{
    // What is still on its way was written before the clear, so it goes too, without being shown first.
    {
        const std::lock_guard lock(queue_mutex_);
        taken_ = appended_;
        queued_.clear();
        queued_from_ = 0;
        queued_lines_ = 0;
        ends_.clear();
        gap_ = false;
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
    on_ui([this](GUI&) { show_queued_of(std::nullopt); });
}

} // namespace vandrel
