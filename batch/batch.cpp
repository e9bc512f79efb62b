#include "batch/batch.h"

#include "batch/errors.h"
#include "batch/output_name.h"
#include "batch/show_info.h"
#include "batch/substitution.h"
#include "batch/table_reader.h"
#include "office/atomic_file.h"
#include "office/docx_document.h"
#include "office/platform.h"
#include "office/zip_writer.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vandrel {

namespace {

constexpr std::string_view word_prompt = "请选择 Word 文件路径";
constexpr std::string_view excel_prompt = "请选择 Excel 文件路径";
constexpr const char* sheet_name = "替换信息";
constexpr std::string_view name_key = "哦名称哦";

// Two batches never write at the same time: a second one waits for the first.
std::mutex batch_mutex;

bool not_chosen(const std::string& path, std::string_view prompt)
{
    return path.empty() || path == prompt;
}

std::string decimal(std::size_t n)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return std::string(digits, end);
}

std::string hex(std::uint32_t n)
{
    char digits[9];
    const auto end = std::to_chars(digits, digits + sizeof digits, n, 16).ptr;
    std::string out(digits, end);
    for (char& c : out)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return std::string(out.size() < 4 ? 4 - out.size() : 0, '0') + out;
}

// Where the user finds data row k: the header is row 1 of the sheet.
std::string sheet_row(std::size_t k)
{
    return std::string("工作表“") + sheet_name + "”第 " + decimal(k + 1) + " 行";
}

std::string row_line(const replace_dict& row)
{
    std::string line = "{";
    for (const auto& [key, value] : row) {
        if (line.size() > 1)
            line += ", ";
        line.append("'").append(key).append("': '").append(value).append("'");
    }
    return line + "}";
}

// A value that XML cannot carry would make a document no word processor opens.
void check_storable(const replace_dict& row, std::size_t k)
{
    for (const auto& [key, value] : row) {
        const std::size_t at = office::find_unstorable(value);
        if (at == std::string::npos)
            continue;
        const auto byte = static_cast<unsigned char>(value[at]);
        const std::string what = byte < 0x80 ? "控制字符 U+" + hex(byte) : "Word 文档不能保存的字符";
        throw Failure(sheet_row(k) + "“" + key + "”列的值含有" + what +
                      "，无法写入 Word 文档；请在 Excel 中删除这个字符后重试");
    }
}

office::DocxDocument open_template(const std::string& word_folder)
{
    try {
        return office::DocxDocument::open(word_folder);
    } catch (const Failure& e) {
        throw Failure(std::string("Word 模板无法使用：") + e.what());
    }
}

// What one row writes to the window, kept in order until the row's turn comes: rows are made
// ahead on worker threads, but the pane shows them strictly one after another.
class RowLog : public Ui {
public:
    void append(std::string_view text) override { add(Kind::pane, text); }
    void diagnostic(std::string_view line) override { add(Kind::diagnostic, line); }
    std::string word_path() override { return {}; }
    std::string excel_path() override { return {}; }
    std::string date_format() override { return {}; }

    void replay(Ui& ui) const
    {
        std::size_t at = 0;
        for (const auto& [kind, size] : events_) {
            const std::string_view text(text_.data() + at, size);
            at += size;
            if (kind == Kind::pane)
                ui.append(text);
            else
                ui.diagnostic(text);
        }
    }

    // Empty again, keeping the memory for the next row.
    void clear()
    {
        events_.clear();
        text_.clear();
    }

private:
    enum class Kind : unsigned char { pane, diagnostic };
    // Pane lines that follow one another are shown by one call: in the window each call is a
    // round trip to the UI thread, and a row gives dozens of lines.
    void add(Kind kind, std::string_view text)
    {
        if (kind == Kind::pane && !events_.empty() && events_.back().first == Kind::pane)
            events_.back().second += text.size();
        else
            events_.emplace_back(kind, text.size());
        text_.append(text);
    }
    std::vector<std::pair<Kind, std::size_t>> events_;
    std::string text_;
};

// One data row on its way to a document.
struct Job {
    std::size_t k = 0;
    const replace_dict* row = nullptr;
    RowLog log;
    // Set once the row's name and values were checked (the first row is checked before the
    // template is opened).
    bool checked = false;
    std::string new_word;
    // The finished package, written when the row's turn comes; its memory is reused from row
    // to row.
    office::ZipLayout package;
    std::exception_ptr error;
    bool done = false;

    // Ready for row index i, keeping the memory of the row it held before.
    void reset(std::size_t i, const replace_dict& next)
    {
        k = i + 1;
        row = &next;
        log.clear();
        checked = false;
        new_word.clear();
        error = nullptr;
        done = false;
    }
};

// What every row reads and no row changes.
struct Batch {
    OutputNaming naming;
    std::optional<office::DocxDocument> word_template;
    std::optional<CompiledTemplate> compiled;
};

// The checks of a row, in the order the pane reports them, and its output path.
void check_row(Job& job, const Batch& batch)
{
    job.log.diagnostic(std::string(30, '@'));
    job.log.diagnostic(row_line(*job.row));
    const std::string* name = job.row->find(name_key);
    if (!name)
        throw Failure(std::string("工作表“") + sheet_name +
                      "”的第 1 行没有“哦名称哦”这一列：生成的每个文件都以这一列的值命名，请在第 1 行加上它");
    if (const std::string problem = file_name_problem(batch.naming, *name); !problem.empty())
        throw Failure(sheet_row(job.k) + "的“哦名称哦”值“" + *name + "”不能用作文件名：" + problem);
    check_storable(*job.row, job.k);
    job.new_word = output_path(batch.naming, *name);
    job.checked = true;
}

// Everything of a row up to the file: substitution and the package in memory. Runs on any
// thread; failures are kept for the row's turn.
void make_row(Job& job, const Batch& batch) noexcept
{
    try {
        if (!job.checked)
            check_row(job, batch);
        const office::DocxDocument& word_template = *batch.word_template;
        // Each thread keeps its main-part buffer from row to row: no fresh memory per document.
        thread_local std::string xml;
        if (batch.compiled && batch.compiled->fits(*job.row)) {
            batch.compiled->render(job.log, *job.row, xml);
        } else {
            office::DocxDocument document = word_template.clone();
            check_and_change(job.log, document, *job.row);
            xml = document.document_xml();
        }
        try {
            word_template.package_with(xml, job.package);
        } catch (const Failure& e) {
            throw Failure("无法保存文件：" + job.new_word + "（" + e.what() + "）");
        }
    } catch (...) {
        job.error = std::current_exception();
    }
}

// The row's turn: its pane lines, then its document put in place, then the lines that say so.
void commit_row(Ui& ui, Job& job, std::size_t num)
{
    job.log.replay(ui);
    if (job.error)
        std::rethrow_exception(job.error);
    // Only this thread touches the folder: writers on several threads would wait on the file
    // system's locks for one another. The template's unchanged parts go to the file straight
    // from where the template keeps them: copying them into each package (on another core)
    // cost more than the write.
    thread_local std::vector<std::string_view> pieces;
    job.package.pieces(pieces);
    office::write_file_atomically(office::u8path(job.new_word), pieces);
    // The three lines go to the pane in one call.
    RowLog done;
    show_info(done, "生成新文件：" + job.new_word);
    show_info(done, "共需生成" + decimal(num) + "个替换后的新文件,已替换完成" + decimal(job.k) + "个");
    show_info(done, std::string(30, '-'));
    done.replay(ui);
}

// Rows are made on worker threads (and by the batch's own thread while it waits) a few ahead of
// the one whose turn it is, and committed by the batch's own thread in row order. When a row
// fails, or the window goes, the rows made ahead of it are thrown away: no document of a later
// row is ever put in place.
class RowPool {
public:
    // workers: the threads besides the caller's. They start at once and get ready to make
    // documents while the caller reads the table; the first of them runs prepare first (the
    // opening of the template).
    RowPool(unsigned workers, std::packaged_task<office::DocxDocument()> prepare)
        : slots_(2 * (workers + 1) + 2), threads_count_(workers), prepare_(std::move(prepare))
    {
        for (unsigned i = 0; i < workers; ++i)
            threads_.emplace_back([this, i] { work(i == 0); });
    }

    ~RowPool()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_ready_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // The rows from index first on are to be made.
    void start(const Batch& batch, const replace_dict_list& table, std::size_t first)
    {
        {
            std::lock_guard lock(mutex_);
            batch_ = &batch;
            table_ = &table;
            front_ = next_job_ = next_made_ = first;
            fill();
        }
        work_ready_.notify_all();
    }

    // The next row in order, once it is made; null after the last. While it is not, the
    // calling thread makes rows too instead of waiting idle.
    Job* next()
    {
        std::unique_lock lock(mutex_);
        if (front_ == next_job_)
            return nullptr;
        while (!slot(front_).done) {
            if (next_made_ < next_job_) {
                Job& job = slot(next_made_);
                ++next_made_;
                lock.unlock();
                make_row(job, *batch_);
                lock.lock();
                job.done = true;
                continue;
            }
            row_done_.wait(lock);
        }
        return &slot(front_);
    }

    // The front row was committed (or failed): make room for one more.
    void pop()
    {
        {
            std::lock_guard lock(mutex_);
            ++front_;
            fill();
        }
        work_ready_.notify_all();
    }

private:
    bool all_handed_out() const { return table_ && next_made_ == table_->size(); }

    // Row index i's job. The slots go round: a row takes over the package, log and name
    // memory of the row a window before it, so rows ask for no fresh memory, and the
    // committing thread no longer frees, row after row, what the making threads took.
    Job& slot(std::size_t i) { return slots_[i % slots_.size()]; }

    void fill()
    {
        while (next_job_ < table_->size() && next_job_ - front_ < slots_.size()) {
            slot(next_job_).reset(next_job_, (*table_)[next_job_]);
            ++next_job_;
        }
    }

    void work(bool first)
    {
        // The first thread also sets up the compressors of the others and of the caller, which
        // is busy reading the table meanwhile.
        if (first) {
            prepare_();
        }
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [&] { return stop_ || next_made_ < next_job_ || all_handed_out(); });
                // A thread with nothing left to make ends now rather than when the batch does,
                // so that its ending overlaps the last commits.
                if (stop_ || next_made_ == next_job_)
                    return;
                job = &slot(next_made_);
                ++next_made_;
            }
            make_row(*job, *batch_);
            {
                std::lock_guard lock(mutex_);
                job->done = true;
            }
            row_done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable row_done_;
    const Batch* batch_ = nullptr;
    const replace_dict_list* table_ = nullptr;
    // The jobs of row indexes front_ to next_job_ (not included); those before next_made_ are
    // being made or done.
    std::vector<Job> slots_;
    std::size_t front_ = 0;
    std::size_t next_job_ = 0;
    std::size_t next_made_ = 0;
    unsigned threads_count_;
    bool stop_ = false;
    std::packaged_task<office::DocxDocument()> prepare_;
    std::vector<std::thread> threads_;
};

unsigned default_workers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, 8u);
}

void run_batch(Ui& ui, const std::string& word_folder, const std::string& excel_folder, unsigned workers)
{
    ui.diagnostic(word_folder);
    ui.diagnostic(excel_folder);
    // The pool (declared after them) is gone before the table and the batch are: its threads
    // read both until they are joined.
    replace_dict_list table;
    Batch batch;
    // With more than one core, the threads that make rows start now, and one of them opens the
    // template while this thread reads the table. A problem with the template is still reported
    // when the first row's turn comes, as without them.
    std::optional<RowPool> pool;
    std::future<office::DocxDocument> opened;
    if (workers > 1) {
        std::packaged_task<office::DocxDocument()> open([&word_folder] { return open_template(word_folder); });
        opened = open.get_future();
        pool.emplace(workers - 1, std::move(open));
    }
    table = getExcelData(ui, excel_folder, sheet_name);
    const std::size_t num = table.size();
    batch.naming = output_naming(word_folder);

    if (!table.empty()) {
        // The first row is checked before the template is used, so that a missing name column
        // or a bad name is reported as such even when the template is unusable too.
        Job first;
        first.reset(0, table.front());
        try {
            check_row(first, batch);
            batch.word_template.emplace(opened.valid() ? opened.get() : open_template(word_folder));
            for (const std::string& hint : split_key_hints(*batch.word_template, table.front()))
                show_info(first.log, hint);
        } catch (...) {
            first.log.replay(ui);
            throw;
        }
        batch.compiled.emplace(*batch.word_template, table.front());

        if (!pool || num == 1) {
            // One core: each row is made and committed in turn, on this thread.
            make_row(first, batch);
            commit_row(ui, first, num);
            Job job;
            for (std::size_t i = 1; i < num; ++i) {
                job.reset(i, table[i]);
                make_row(job, batch);
                commit_row(ui, job, num);
            }
        } else {
            // This thread makes rows as well as committing them: the pool's threads make rows,
            // and start on the later ones while this thread makes the first.
            pool->start(batch, table, 1);
            make_row(first, batch);
            commit_row(ui, first, num);
            while (Job* job = pool->next()) {
                commit_row(ui, *job, num);
                pool->pop();
            }
        }
    }
    show_info(ui, "------------程序运行完成---------------");
}

} // namespace

void func_start(Ui& ui)
{
    func_start(ui, 0);
}

void func_start(Ui& ui, unsigned workers)
{
    const std::string word_folder = ui.word_path();
    const std::string excel_folder = ui.excel_path();
    const bool no_word = not_chosen(word_folder, word_prompt);
    const bool no_excel = not_chosen(excel_folder, excel_prompt);
    if (no_word)
        show_info(ui, "请选择Word文件");
    if (no_excel)
        show_info(ui, "请选择Excel文件");
    if (no_word || no_excel)
        return;

    std::unique_lock lock(batch_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        show_info(ui, "提示：上一批文件还在生成，本批将等它完成后开始");
        lock.lock();
    }
    run_batch(ui, word_folder, excel_folder, workers == 0 ? default_workers() : workers);
}

} // namespace vandrel
