#include "batch/batch.h"

#include "batch/combined_document.h"
#include "batch/compiled_template.h"
#include "batch/errors.h"
#include "batch/hints.h"
#include "batch/lock_file.h"
#include "batch/output_name.h"
#include "batch/pdf_export.h"
#include "batch/prompts.h"
#include "batch/row_pool.h"
#include "batch/run_command.h"
#include "batch/show_info.h"
#include "batch/substitution.h"
#include "batch/table_reader.h"
#include "office/atomic_file.h"
#include "office/docx_document.h"
#include "office/platform.h"
#include "office/text.h"
#include "office/zip_writer.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vandrel {

using office::decimal;

namespace {

constexpr const char* sheet_name = "替换信息";

// Two batches never write at the same time: a second one waits for the first.
std::mutex batch_mutex;

bool not_chosen(const std::string& path, std::string_view prompt)
{
    return path.empty() || path == prompt;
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

// A value that XML cannot carry would make a document no word processor opens; one that is
// never written into the document (its key is not replaced anywhere) does no harm.
void check_storable(const office::DocxDocument& word_template, const replace_dict& row, const Options& options,
                    std::size_t k)
{
    // Found only once a row holds such a value: rare, and it costs a substitution.
    std::optional<std::vector<char>> written;
    std::size_t i = 0;
    for (const auto& [key, value] : row) {
        const std::size_t at = office::find_unstorable(value);
        ++i;
        if (at == std::string::npos)
            continue;
        if (!written)
            written = keys_replaced(word_template, row, options);
        if (!(*written)[i - 1])
            continue;
        const auto byte = static_cast<unsigned char>(value[at]);
        const std::string what = byte < 0x80 ? "控制字符 U+" + office::hex4(byte) : "Word 文档不能保存的字符";
        throw Failure(sheet_row(k) + "“" + key + "”列的值含有" + what +
                      "，无法写入 Word 文档；请在 Excel 中删除这个字符后重试");
    }
}

// The header, footer and note parts of the template, which a batch that replaces keys there
// must be able to read.
void load_text_parts(office::DocxDocument& word_template)
{
    const std::vector<std::string> problems = word_template.load_text_parts();
    if (!problems.empty())
        throw Failure("Word 模板无法使用：Word 文档已损坏：" + word_template.path() + "（" + problems.front() + "）");
}

office::DocxDocument open_template(const std::string& word_folder)
{
    try {
        return office::DocxDocument::open(word_folder);
    } catch (const Failure& e) {
        // Word's lock file beside an open document is no template: say which file is.
        const std::string lock_file = word_lock_file_message(word_folder);
        throw Failure(std::string("Word 模板无法使用：") + (lock_file.empty() ? e.what() : lock_file));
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
    std::string new_word;
    // The finished package, written when the row's turn comes.
    office::ZipLayout package;
    std::exception_ptr error;
    // Whether the batch's hints are in log (the first row, once its checks passed).
    bool hinted = false;
    // What the combined document holds of the row, when there is one.
    CombinedRow combined_row;

    // Ready for row index i, keeping the memory of the row it held before.
    void reset(std::size_t i, const replace_dict& next)
    {
        k = i + 1;
        row = &next;
        log.clear();
        new_word.clear();
        error = nullptr;
        hinted = false;
    }
};

// What every row reads and no row changes.
struct Batch {
    // As read when the batch started: a change in the menu meanwhile is for the next batch.
    Options options;
    OutputNaming naming;
    // Per row, the "哦名称哦" value its document is named with (numbered where it repeats);
    // empty without that column.
    std::vector<std::string> names;
    // The "提示：" lines shown before the first document and again at the end.
    std::vector<std::string> hints;
    std::optional<office::DocxDocument> word_template;
    // Why the template cannot be used, told at the first row's turn once its name was checked.
    std::exception_ptr template_error;
    std::optional<CompiledTemplate> compiled;
    // The combined document, when the option asks for one and there are rows.
    std::optional<CombinedDocument> combined;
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
        throw Failure(sheet_row(job.k) + "的“哦名称哦”值“" + office::excerpt(*name) + "”不能用作文件名：" + problem);
    const std::string& numbered = batch.names[job.k - 1];
    if (numbered != *name)
        if (const std::string problem = file_name_problem(batch.naming, numbered); !problem.empty())
            throw Failure(sheet_row(job.k) + "的“哦名称哦”值“" + office::excerpt(*name) + "”与前面的行相同，加上编号后的文件名“" +
                          office::excerpt(batch.naming.stem + "-" + numbered + ".docx") + "”不能使用：" + problem);
    job.new_word = output_path(batch.naming, numbered);
    if (job.k == 1 && batch.options.combined)
        if (const std::string problem = combined_name_problem(batch.naming); !problem.empty())
            throw Failure(problem);
}

// Everything of a row up to the file: substitution and the package in memory. Runs on any
// thread; failures are kept for the row's turn.
void make_row(Job& job, const Batch& batch) noexcept
{
    try {
        check_row(job, batch);
        if (batch.template_error)
            std::rethrow_exception(batch.template_error);
        const office::DocxDocument& word_template = *batch.word_template;
        check_storable(word_template, *job.row, batch.options, job.k);
        // The hints come with the first row, after its checks, so that a bad row is reported
        // alone.
        if (job.k == 1) {
            for (const std::string& hint : batch.hints)
                show_info(job.log, hint);
            job.hinted = true;
        }
        // Each thread keeps its part buffers from row to row: no fresh memory per document.
        thread_local RenderedParts rendered;
        if (batch.compiled && batch.compiled->fits(*job.row)) {
            batch.compiled->render(job.log, *job.row, rendered);
        } else {
            office::DocxDocument document = word_template.clone();
            check_and_change(job.log, document, *job.row, batch.options);
            rendered.main = document.document_xml();
            rendered.other_count = 0;
            for (const std::string& name : document.changed_parts()) {
                if (rendered.others.size() <= rendered.other_count)
                    rendered.others.emplace_back();
                rendered.others[rendered.other_count++] = {name, document.part_xml(name)};
            }
        }
        thread_local std::vector<office::PartXml> others;
        others.clear();
        for (std::size_t i = 0; i < rendered.other_count; ++i)
            others.push_back({rendered.others[i].first, rendered.others[i].second});
        if (batch.combined)
            batch.combined->prepare(rendered.main, others, *job.row, job.k, job.combined_row);
        try {
            word_template.package_with(rendered.main, others, job.package);
        } catch (const Failure& e) {
            throw Failure("无法保存文件：" + job.new_word + "（" + e.what() + "）");
        }
    } catch (...) {
        job.error = std::current_exception();
    }
}

// The row's turn: its pane lines, then its document put in place, then the lines that say so.
void commit_row(Ui& ui, Job& job, std::size_t num, CombinedDocument* combined)
{
    job.log.replay(ui);
    if (job.error)
        std::rethrow_exception(job.error);
    // Only this thread touches the folder: writers on several threads would wait on the file
    // system's locks for one another. The template's unchanged parts go to the file straight
    // from where the template keeps them, not copied into each package.
    thread_local std::vector<std::string_view> pieces;
    job.package.pieces(pieces);
    // The combined document first: where it fails, the row's own document is not written either.
    if (combined)
        combined->append(job.combined_row);
    office::write_file_atomically(office::u8path(job.new_word), pieces);
    // The three lines go to the pane in one call.
    RowLog done;
    show_info(done, "生成新文件：" + job.new_word);
    show_info(done, "共需生成" + decimal(num) + "个替换后的新文件,已替换完成" + decimal(job.k) + "个");
    show_info(done, std::string(30, '-'));
    done.replay(ui);
}

unsigned default_workers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, 8u);
}

// Where a batch writes, when not the whole table beside the template.
struct Scope {
    // The folder the documents go to instead of the template's ("" for the template's).
    std::string folder;
    // Only the first data row.
    bool first_row_only = false;
};

void run_batch(Ui& ui, const std::string& word_folder, const std::string& excel_folder, const Options& options,
               unsigned workers, const Scope& scope = {})
{
    ui.diagnostic(word_folder);
    ui.diagnostic(excel_folder);
    // With more than one worker the template opens on a thread of its own while this one reads
    // the table.
    std::future<office::DocxDocument> opening =
        std::async(workers > 1 ? std::launch::async : std::launch::deferred,
                   [&word_folder] { return open_template(word_folder); });
    replace_dict_list table = getExcelData(ui, excel_folder, sheet_name, options.excel_number_formats);
    if (scope.first_row_only && table.size() > 1)
        table.resize(1);
    Batch batch;
    batch.options = options;
    batch.naming = output_naming(word_folder);
    if (!scope.folder.empty())
        batch.naming.folder = scope.folder + "/";

    try {
        batch.word_template.emplace(opening.get());
        // The other parts are read once, here, when they are to be replaced too.
        if (options.all_parts)
            load_text_parts(*batch.word_template);
    } catch (...) {
        batch.word_template.reset();
        batch.template_error = std::current_exception();
    }
    if (batch.word_template && !table.empty()) {
        batch.compiled.emplace(*batch.word_template, table.front(), options);
        batch.hints = template_hints(*batch.word_template, table.front(), options);
    }
    if (!table.empty() && table.front().find(name_key)) {
        std::vector<std::string_view> values;
        std::vector<bool> blank;
        values.reserve(table.size());
        blank.reserve(table.size());
        for (const replace_dict& row : table) {
            values.push_back(*row.find(name_key));
            blank.push_back(std::all_of(row.begin(), row.end(), [](const auto& cell) { return cell.second.empty(); }));
        }
        // No document is written over the template or the workbook, whatever names lead to them.
        const RowNames names = row_names(batch.naming, values,
                                         options.combined ? std::vector{combined_name} : std::vector<std::string_view>{},
                                         blank, {office::u8path(word_folder), office::u8path(excel_folder)});
        batch.names = names.names;
        if (std::string hint = over_inputs_hint(batch.naming, values, names, {"模板", "Excel 文件"}); !hint.empty())
            batch.hints.push_back(std::move(hint));
        if (std::string hint = repeated_names_hint(batch.naming, values, batch.names, blank); !hint.empty())
            batch.hints.push_back(std::move(hint));
        if (std::string hint = options.combined ? combined_name_hint(batch.naming, values, batch.names) : "";
            !hint.empty())
            batch.hints.push_back(std::move(hint));
    }
    // Shown again at the end, where they are seen after hundreds of lines.
    bool hinted = false;
    const auto repeat_hints = [&] {
        if (hinted)
            for (const std::string& hint : batch.hints)
                show_info(ui, hint);
    };
    std::size_t written = 0;
    std::optional<PdfExport> pdf;
    if (options.pdf) {
        // As many LibreOffice processes as documents made at once.
        PdfExport::Settings settings = PdfExport::installed();
        settings.processes = workers;
        pdf.emplace(std::move(settings), table.size() + (options.combined ? 1 : 0));
    }
    try {
        if (options.combined && batch.word_template && !table.empty())
            batch.combined.emplace(*batch.word_template, table.front(), output_path(batch.naming, combined_name),
                                   table.size(), options);
        // Rows are made ahead on the pool's threads and committed here in row order. The pool
        // (declared after them) is gone before the table and the batch are: its threads read
        // both until they are joined.
        RowPool<Job> pool(workers, table.size(), [&](Job& job, std::size_t i) {
            job.reset(i, table[i]);
            make_row(job, batch);
        });
        while (Job* job = pool.next()) {
            hinted = hinted || job->hinted;
            commit_row(ui, *job, table.size(), batch.combined ? &*batch.combined : nullptr);
            ++written;
            if (pdf) {
                pdf->add(job->new_word);
                pdf->show_progress(ui);
            }
            pool.pop();
        }
        if (batch.combined) {
            batch.combined->commit();
            show_info(ui, "生成合并文档：" + batch.combined->path());
            if (pdf)
                pdf->add(batch.combined->path());
        }
        if (pdf)
            pdf->finish(ui);
    } catch (const UiClosed&) {
        throw;
    } catch (const std::exception& e) {
        // The failure line also says what was made and what was not.
        repeat_hints();
        if (options.combined && !table.empty())
            show_info(ui, "未生成合并文档：" + output_path(batch.naming, combined_name));
        // Every row was written: the combined document is what failed.
        if (batch.combined && written == table.size())
            throw;
        throw Failure(describe_failure(e) + "；已生成 " + decimal(written) + " 个文件，第 " + decimal(written + 2) +
                      " 行起的 " + decimal(table.size() - written) + " 个未生成");
    }
    repeat_hints();
    show_info(ui, "------------程序运行完成---------------");
}

// The chosen paths, or false after asking for what is missing.
bool chosen_paths(Ui& ui, std::string& word_folder, std::string& excel_folder)
{
    word_folder = ui.word_path();
    excel_folder = ui.excel_path();
    const bool no_word = not_chosen(word_folder, word_prompt);
    const bool no_excel = not_chosen(excel_folder, excel_prompt);
    if (no_word)
        show_info(ui, "请选择Word文件");
    if (no_excel)
        show_info(ui, "请选择Excel文件");
    return !no_word && !no_excel;
}

} // namespace

void func_start(Ui& ui)
{
    func_start(ui, 0);
}

void func_start(Ui& ui, unsigned workers)
{
    std::string word_folder, excel_folder;
    if (!chosen_paths(ui, word_folder, excel_folder))
        return;
    const Options options = ui.options();

    std::unique_lock lock(batch_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        show_info(ui, "提示：上一批文件还在生成，本批将等它完成后开始");
        lock.lock();
    }
    run_batch(ui, word_folder, excel_folder, options, workers == 0 ? default_workers() : workers);
}

std::string make_preview(Ui& ui)
{
    std::string word_folder, excel_folder;
    if (!chosen_paths(ui, word_folder, excel_folder))
        return {};
    // A folder of its own for each preview: the one before may still be open in a word processor.
    const std::filesystem::path folder = office::make_temp_folder("vandrel-preview-");
    Options options = ui.options();
    // One document to look at, not a print run.
    options.pdf = false;
    std::error_code ec;
    try {
        run_batch(ui, word_folder, excel_folder, options, 1, {office::path_text(folder), true});
    } catch (...) {
        std::filesystem::remove_all(folder, ec);
        throw;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string path = office::path_text(entry.path());
        show_info(ui, "预览文件：" + path);
        return path;
    }
    std::filesystem::remove(folder, ec);
    show_info(ui, "没有可预览的文件：工作表“" + std::string(sheet_name) + "”中没有数据行");
    return {};
}

} // namespace vandrel
