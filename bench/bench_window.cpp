// The real window at work, for make bench: bench_window TEMPLATE WORKBOOK RESULT [--probe ROWS]
//
// Chooses the pair through "选择 Word文件" and "选择Excel文件" (the choosers' scripted answers),
// presses "开始" and waits until the pane ends with the completion line; then writes to RESULT
//   seconds <from the press to the completion line shown>
//   ui_cpu_seconds <CPU time of the UI thread from the press on>
//   failed 0|1
// and quits as "退出程序" does. With --probe, while the batch of ROWS rows runs a thread of its own asks the
// window, in turns every 100 ms, for a click on "清空显示", on "选择 Word文件" and on the "文件"
// menu (each once the one before is done), and RESULT also gets, for each, the longest and the
// median time from the request until the window had done it (the pane cleared, the chooser's
// dialog asked for, the menu open), the longest stretch the UI thread was not free to serve
// anything, and whether the pane showed its end at every request. (A clear can take the
// completion line before it is shown, so there the batch's end is its last document on disk.)
//
// Standard output gets the window's diagnostic lines, as in the program.
#include "app/action.h"
#include "app/choosers.h"
#include "app/window_main.h"

#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds of the calling thread.
double thread_cpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ms_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

const QString done_line = QStringLiteral("#------------程序运行完成---------------");

// The pane's last line; the text ends in a line feed, so that is the line before the last.
QString last_line(const vandrel::InfoPane* pane)
{
    const qsizetype last = pane->lineCount() - 1;
    return pane->line(last).isEmpty() && last > 0 ? pane->line(last - 1) : pane->line(last);
}

// One kind of request of --probe and what it took each time.
struct Probe {
    const char* name;
    std::vector<double> ms;

    double longest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

struct Bench {
    QString word;
    QString excel;
    std::string result_path;
    bool probing = false;

    Clock::time_point pressed;
    double cpu_at_press = 0;
    bool started = false;

    // --probe: the request under way (index into probes, or -1), when it was made, and what the
    // window showed then.
    Probe probes[3] = {{"clear", {}}, {"chooser", {}}, {"menu", {}}};
    int pending = -1;
    Clock::time_point asked_at;
    qsizetype blocks_at_ask = 0;
    qsizetype titles_at_ask = 0;
    bool always_at_end = true;
    double longest_stall = 0;
    Clock::time_point last_tick;
    // --probe: the rows, and the documents of all of them are there (counted by the asking thread).
    std::size_t rows = 0;
    std::atomic<bool> documents_made = false;
    // --probe: the completion line has been shown (a clear may have taken it away since).
    bool ended = false;
    bool failed = false;
    std::atomic<bool> stop = false;
    // A request has been made and not yet done: the next one waits for it.
    std::atomic<bool> outstanding = false;
    std::thread asker;

    void write(double seconds, double ui_cpu, bool failure)
    {
        std::ofstream out(result_path);
        out << "seconds " << seconds << "\nui_cpu_seconds " << ui_cpu << "\nfailed " << (failure ? 1 : 0) << '\n';
        if (!probing)
            return;
        for (const Probe& p : probes)
            out << p.name << "_longest_ms " << p.longest() << '\n'
                << p.name << "_median_ms " << p.median() << '\n'
                << p.name << "_requests " << p.ms.size() << '\n';
        out << "stall_longest_ms " << longest_stall << "\npane_at_end " << (always_at_end ? 1 : 0) << '\n';
    }
};

// Whether the request under way has been done by the window.
bool answered(const Bench& b, vandrel::GUI& gui)
{
    switch (b.pending) {
    case 0:
        return gui.info_window->lineCount() < b.blocks_at_ask;
    case 1:
        return vandrel::FileChooser::askedTitles().size() > b.titles_at_ask;
    case 2:
        return gui.fileMenu->isVisible();
    default:
        return false;
    }
}

// Makes request kind on the UI thread, as the click of a user would arrive.
void request(Bench& b, vandrel::GUI& gui, int kind)
{
    const Clock::time_point at = Clock::now();
    QMetaObject::invokeMethod(
        gui.root,
        [&b, &gui, kind, at] {
            if (gui.fileMenu->isVisible())
                gui.fileMenu->hide();
            QScrollBar* bar = gui.info_window->verticalScrollBar();
            b.always_at_end = b.always_at_end && bar->value() == bar->maximum();
            b.pending = kind;
            b.asked_at = at;
            b.blocks_at_ask = gui.info_window->lineCount();
            b.titles_at_ask = vandrel::FileChooser::askedTitles().size();
            if (kind == 0) {
                gui.Button_push->click();
            } else if (kind == 1) {
                vandrel::FileChooser::setNextAnswers({b.word});
                b.titles_at_ask = 0;
                gui.b2->click();
            } else {
                gui.fileMenu->popup(gui.root->mapToGlobal(QPoint(0, 0)));
            }
        },
        Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--probe") == 0)) {
        std::fputs("usage: bench_window TEMPLATE WORKBOOK RESULT [--probe ROWS]\n", stderr);
        return 2;
    }
    static Bench b;
    b.word = QString::fromLocal8Bit(argv[1]);
    b.excel = QString::fromLocal8Bit(argv[2]);
    b.result_path = argv[3];
    b.probing = argc == 6;
    if (b.probing)
        b.rows = std::strtoul(argv[5], nullptr, 10);

    int qt_argc = 1;
    vandrel::run_window(qt_argc, argv, [](vandrel::Action& action) {
        vandrel::GUI& gui = *action.gui;
        vandrel::FileChooser::setNextAnswers({b.word, b.excel});
        gui.b2->click();

        if (b.probing) {
            // A requested clear can take the completion line away before the next look at the
            // pane: every insertion is looked at instead.
            QObject::connect(gui.info_window, &vandrel::InfoPane::appended, gui.root, [&gui](qsizetype first) {
                if (!b.started)
                    return;
                QString text;
                for (qsizetype i = first; i < gui.info_window->lineCount(); ++i)
                    text += gui.info_window->line(i) + u'\n';
                b.failed = b.failed || text.contains(QStringLiteral("#运行出错："));
                b.ended = b.ended || b.failed || text.contains(done_line);
            });
        }

        auto* poll = new QTimer(gui.root);
        poll->setTimerType(Qt::PreciseTimer);
        poll->setInterval(1);
        QObject::connect(poll, &QTimer::timeout, gui.root, [&action, &gui, poll] {
            const Clock::time_point now = Clock::now();
            if (b.started && b.probing)
                b.longest_stall = std::max(b.longest_stall, ms_between(b.last_tick, now));
            b.last_tick = now;
            if (gui.word_text != b.word)
                return;
            if (gui.excel_text != b.excel) {
                if (vandrel::FileChooser::askedTitles().size() == 1)
                    gui.b1->click();
                return;
            }
            if (!b.started) {
                b.started = true;
                b.pressed = Clock::now();
                b.cpu_at_press = thread_cpu();
                b.last_tick = b.pressed;
                gui.Button_Serch->click();
                if (b.probing)
                    b.asker = std::thread([&gui] {
                        const std::filesystem::path folder = std::filesystem::path(b.word.toStdString()).parent_path();
                        const std::string stem = std::filesystem::path(b.word.toStdString()).stem().string() + "-";
                        for (int kind = 0; !b.stop; kind = (kind + 1) % 3) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            std::size_t made = 0;
                            for (const auto& entry : std::filesystem::directory_iterator(folder))
                                made += entry.path().filename().string().starts_with(stem) &&
                                        entry.path().extension() == ".docx";
                            b.documents_made = made >= b.rows;
                            while (b.outstanding && !b.stop)
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            if (!b.stop) {
                                b.outstanding = true;
                                request(b, gui, kind);
                            }
                        }
                    });
                return;
            }
            if (b.pending >= 0 && answered(b, gui)) {
                b.probes[b.pending].ms.push_back(ms_between(b.asked_at, now));
                b.pending = -1;
                b.outstanding = false;
            }
            if (!b.ended && !b.documents_made) {
                const QString last = last_line(gui.info_window);
                b.failed = last.startsWith(QStringLiteral("#运行出错："));
                if (last != done_line && !b.failed)
                    return;
            }
            const double seconds = ms_between(b.pressed, now) / 1000;
            b.stop = true;
            if (b.asker.joinable())
                b.asker.join();
            gui.fileMenu->hide();
            b.write(seconds, thread_cpu() - b.cpu_at_press, b.failed);
            poll->stop();
            action.func_quit();
        });
        poll->start();
    });
}
