// The threading of the window program without Qt, so that ThreadSanitizer sees every lock: a
// window thread that owns the pane and carries out each call that a command thread makes while
// that thread waits, commands on threads of their own, and a window that closes mid-batch.

#include "batch/batch.h"
#include "batch/run_command.h"
#include "batch/show_info.h"
#include "office/atomic_file.h"
#include "office/docx_document.h"
#include "office/zip_reader.h"
#include "office/zip_writer.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace vandrel::test {
namespace {

// The window thread: calls queue up and run one at a time; the caller waits for each.
class WindowThread : public Log {
public:
    WindowThread() : thread_([this] { loop(); }) {}
    ~WindowThread() override
    {
        close();
        thread_.join();
    }

    void append(std::string_view text) override
    {
        call([this, t = std::string(text)] { pane_ += t; });
    }
    std::string word_path() { return value([this] { return word_; }); }
    std::string excel_path() { return value([this] { return excel_; }); }
    std::string date_format() { return value([] { return std::string("yyyy-mm-dd"); }); }
    void diagnostic(std::string_view) override {}

    // What "清空显示" does: two separate calls.
    void clear()
    {
        call([this] { pane_.clear(); });
        show_info(*this, "------------------已清空历史信息显示-----------------------");
    }
    void choose(std::string word, std::string excel)
    {
        call([this, w = std::move(word), e = std::move(excel)] {
            word_ = w;
            excel_ = e;
        });
    }
    std::string pane() { return value([this] { return pane_; }); }

    // The window is destroyed: waiting and later calls end with UiClosed.
    void close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    struct Pending {
        std::function<void()> run;
        bool done = false;
    };

    void call(std::function<void()> f)
    {
        auto pending = std::make_shared<Pending>();
        pending->run = std::move(f);
        std::unique_lock lock(mutex_);
        if (closed_)
            throw UiClosed();
        queue_.push_back(pending);
        changed_.notify_all();
        // A call that the window thread has begun is finished; one still queued is dropped.
        changed_.wait(lock, [&] { return pending->done || (closed_ && current_ != pending); });
        if (!pending->done)
            throw UiClosed();
    }
    template <class F>
    std::string value(F f)
    {
        std::string out;
        call([&] { out = f(); });
        return out;
    }
    void loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return closed_ || !queue_.empty(); });
            if (closed_) {
                queue_.clear();
                changed_.notify_all();
                return;
            }
            current_ = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            current_->run();
            lock.lock();
            current_->done = true;
            current_.reset();
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Pending>> queue_;
    std::shared_ptr<Pending> current_;
    bool closed_ = false;
    std::string pane_;
    std::string word_ = "请选择 Word 文件路径";
    std::string excel_ = "请选择 Excel 文件路径";
    std::thread thread_;
};

const std::string done_line = "------------程序运行完成---------------";

struct Threads : ::testing::Test {
    TempDir dir;
    std::string word = dir.file("模板.docx");
    std::string excel = dir.file("数据.xlsx");

    void SetUp() override
    {
        write_docx(word, paragraph("哦名称哦：哦金额哦"));
        std::vector<std::vector<std::string>> rows = {{"哦名称哦", "哦金额哦"}};
        for (int i = 0; i < 20; ++i)
            rows.push_back({"第" + std::to_string(i) + "号", std::to_string(i * 100)});
        write_workbook(excel, rows);
    }

    void expect_outputs_open()
    {
        for (int i = 0; i < 20; ++i) {
            const std::string path = dir.file("模板-第" + std::to_string(i) + "号.docx");
            const auto doc = office::DocxDocument::open(path);
            EXPECT_NE(doc.document_xml().find("第" + std::to_string(i) + "号：" + std::to_string(i * 100)),
                      std::string::npos)
                << path;
        }
        EXPECT_TRUE(temp_files(dir.path()).empty());
    }
};

// Several presses of "开始", "清空显示" and the choosers, each on its own thread as the window
// starts them: every batch completes, in turn, and every line it logged after the last clear
// stays in the pane.
TEST_F(Threads, BatchesClearsAndChoosersSideBySide)
{
    WindowThread window;
    window.choose(word, excel);
    std::vector<std::thread> commands;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 6; ++i) {
        commands.emplace_back([&] {
            if (run_command(window, [&] { start_batch(window); }))
                ++succeeded;
        });
        commands.emplace_back([&] { run_command(window, [&] { window.clear(); }); });
        commands.emplace_back([&] { run_command(window, [&] { window.choose(word, excel); }); });
    }
    for (auto& t : commands)
        t.join();
    EXPECT_EQ(succeeded, 6);
    const std::string pane = window.pane();
    EXPECT_TRUE(pane.ends_with(done_line + "\n") || pane.ends_with("已清空历史信息显示-----------------------\n"))
        << pane.substr(pane.size() > 400 ? pane.size() - 400 : 0);
    expect_outputs_open();
}

// The window closes while batches are logging: each ends at its next call into the window;
// the documents already saved are whole and no temporary file is left behind.
TEST_F(Threads, ClosingTheWindowMidBatchEndsEveryCommand)
{
    auto window = std::make_unique<WindowThread>();
    window->choose(word, excel);
    std::vector<std::thread> commands;
    std::atomic<int> ended{0};
    for (int i = 0; i < 3; ++i)
        commands.emplace_back([&, w = window.get()] {
            run_command(*w, [&] { start_batch(*w); });
            ++ended;
        });
    // Let the first batch get under way.
    for (int i = 0; i < 200 && window->pane().find("生成新文件") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    window->close();
    for (auto& t : commands)
        t.join();
    EXPECT_EQ(ended, 3);
    window.reset();
    EXPECT_TRUE(temp_files(dir.path()).empty());
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = office::path_text(entry.path().filename());
        if (name.starts_with("模板-")) {
            EXPECT_NO_THROW(office::DocxDocument::open(office::path_text(entry.path()))) << name;
        }
    }
}

// Threads keep the compressor they used last between entries. Several threads deflating at
// once, each switching between levels, get for every entry the bytes one thread alone makes,
// and the packages read back as written.
TEST(Deflate, SeveralThreadsAtMixedLevelsGiveWhatOneThreadGives)
{
    const auto data_of = [](int t, int i) {
        std::string data;
        for (int j = 0; j < 300 + 37 * i; ++j)
            data += "<w:t>" + std::to_string(t * 1000 + (j * 7919) % (i + 5)) + "</w:t>";
        return data;
    };
    constexpr int threads = 4;
    constexpr int entries = 24;
    const int levels[] = {6, 1, 12, 6, 9};
    const auto level_of = [&](int i) { return levels[i % 5]; };
    // Each reference entry is made on a thread of its own, which has kept no compressor.
    std::vector<std::vector<std::string>> alone(threads, std::vector<std::string>(entries));
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < entries; ++i)
            std::thread([&, t, i] { alone[t][i] = office::deflated_entry("p.xml", data_of(t, i), level_of(i), 0).data; })
                .join();

    TempDir dir;
    std::vector<std::vector<std::string>> together(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            office::ZipWriter writer;
            std::vector<office::ZipEntry> made;
            made.reserve(entries);
            for (int i = 0; i < entries; ++i) {
                made.push_back(office::deflated_entry("p" + std::to_string(i) + ".xml", data_of(t, i), level_of(i), 0));
                together[t].push_back(made.back().data);
                writer.add(made.back());
            }
            office::write_file_atomically(dir.path() / ("t" + std::to_string(t) + ".zip"), writer.finish());
        });
    for (auto& w : workers)
        w.join();

    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(together[t], alone[t]) << "thread " << t;
        const office::ZipReader package(office::path_text(dir.path() / ("t" + std::to_string(t) + ".zip")));
        for (int i = 0; i < entries; ++i)
            EXPECT_EQ(package.read("p" + std::to_string(i) + ".xml"), data_of(t, i)) << t << " " << i;
    }
}

} // namespace
} // namespace vandrel::test
