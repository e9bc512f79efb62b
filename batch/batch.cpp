#include "batch/batch.h"

#include "batch/combined_document.h"
#include "batch/compiled_template.h"
#include "batch/errors.h"
#include "batch/hints.h"
#include "batch/input_conversion.h"
#include "batch/lock_file.h"
#include "batch/output_name.h"
#include "batch/pdf_export.h"
#include "batch/picture_placeholders.h"
#include "batch/place_pictures.h"
#include "batch/row_pictures.h"
#include "batch/row_pool.h"
#include "batch/run_command.h"
#include "batch/show_info.h"
#include "batch/substitution.h"
#include "batch/table_reader.h"
#include "office/atomic_file.h"
#include "office/docx_document.h"
#include "office/folder_lock.h"
#include "office/package_additions.h"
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
constexpr std::string_view waiting_line = "提示：上一批文件还在生成，本批将等它完成后开始";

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

// A failure that every row would meet alike (the name column, the combined document's name):
// the batch ends at once even when it goes past failed rows.
class BatchFailure : public Failure {
public:
    using Failure::Failure;
};

// One data row on its way to a document.
struct Job {
    // Its place among the rows the batch makes, from 0.
    std::size_t position = 0;
    // Its data row, from 1 (sheet row k + 1).
    std::size_t k = 0;
    const replace_dict* row = nullptr;
    // What the row writes to the pane, kept until the row's turn comes: rows are made ahead on
    // worker threads, but the pane shows them strictly one after another.
    HeldLog log;
    std::string new_word;
    // The finished package, and the document written from it, put in place when the row's turn
    // comes.
    office::ZipLayout package;
    office::StagedFile document;
    std::exception_ptr error;
    // Whether the batch's hints are in log (the first row, once its checks passed).
    bool hinted = false;
    // What the combined document holds of the row, when there is one.
    CombinedRow combined_row;
    // With keep_going and a combined document, the row's parts as rendered: when every row after
    // it fails, its copy is made again as the document's last.
    RenderedParts rendered;

    // Ready for data row index i at place at, keeping the memory of the row it held before.
    void reset(std::size_t at, std::size_t i, const replace_dict& next)
    {
        position = at;
        k = i + 1;
        row = &next;
        log.clear();
        new_word.clear();
        document = {};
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
    // Whether rows keep their rendered parts (see Job::rendered).
    bool keeps_rendered = false;
    // The combined document, when the option asks for one and there are rows.
    std::optional<CombinedDocument> combined;
    // With the pictures option, the template's placeholder pictures, when it has any, and
    // where each row's pictures come from.
    std::optional<PicturePlaceholders> placeholders;
    RowPictures pictures;
    // What the rows' pictures are added to, read here once rather than by each row's thread.
    std::unique_ptr<const office::Package> additions_base;
};

// The parts besides the main one, as the package and the combined document take them.
std::vector<office::PartXml> other_parts(const RenderedParts& parts)
{
    std::vector<office::PartXml> list;
    for (const auto& [name, xml] : parts.others)
        list.push_back({name, xml});
    return list;
}

// The checks of a row, in the order the pane reports them, and its output path.
void check_row(Job& job, const Batch& batch)
{
    job.log.diagnostic(std::string(30, '@'));
    job.log.diagnostic(row_line(*job.row));
    const std::string* name = job.row->find(name_key);
    if (!name)
        throw BatchFailure(std::string("工作表“") + sheet_name +
                      "”的第 1 行没有“哦名称哦”这一列：生成的每个文件都以这一列的值命名，请在第 1 行加上它");
    const std::string& numbered = batch.names[job.k - 1];
    if (const std::string problem = row_name_problem(batch.naming, *name, numbered); !problem.empty())
        throw Failure(sheet_row(job.k) + problem);
    job.new_word = output_path(batch.naming, numbered);
    // Past failed rows, the first row made may come later.
    if ((job.position == 0 || batch.options.keep_going) && batch.options.combined)
        if (const std::string problem = combined_name_problem(batch.naming); !problem.empty())
            throw BatchFailure(problem);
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
        if (job.position == 0) {
            for (const std::string& hint : batch.hints)
                show_info(job.log, hint);
            job.hinted = true;
        }
        RenderedParts rendered;
        if (batch.compiled && batch.compiled->fits(*job.row)) {
            batch.compiled->render(job.log, *job.row, rendered);
        } else {
            office::DocxDocument document = word_template.clone();
            check_and_change(job.log, document, *job.row, batch.options);
            rendered.main = document.document_xml();
            for (const std::string& name : document.changed_parts())
                rendered.others.emplace_back(name, document.part_xml(name));
        }
        std::vector<office::PartXml> others = other_parts(rendered);
        LoadedPictures pictures;
        if (batch.placeholders)
            pictures = load_row_pictures(*batch.placeholders, batch.pictures, job.k - 1, *job.row, sheet_row(job.k));
        if (batch.combined) {
            // The parts the row keeps for the combined document's last copy, before the row's own
            // pictures are placed: the combined document places them itself.
            if (batch.keeps_rendered)
                job.rendered = rendered;
            batch.combined->take_pictures(pictures, job.k - 1, job.combined_row);
            batch.combined->prepare(rendered.main, others, *job.row, job.position + 1, job.combined_row);
        }
        std::optional<office::PackageAdditions> additions;
        if (batch.placeholders) {
            additions.emplace(*batch.additions_base);
            place_row_pictures(*batch.placeholders, word_template, pictures, rendered,
                               [&](const std::string& part, const office::ImageInfo& info, std::string bytes) {
                                   return additions->add_part(part, "word/media/picture",
                                                              "." + std::string(office::image_extension(info.format)),
                                                              office::image_content_type(info.format),
                                                              office::image_relationship, std::move(bytes));
                               });
            others = other_parts(rendered);
        }
        try {
            if (additions)
                word_template.package_with(rendered.main, others, additions->parts(), job.package);
            else
                word_template.package_with(rendered.main, others, job.package);
        } catch (const Failure& e) {
            throw Failure("无法保存文件：" + job.new_word + "（" + e.what() + "）");
        }
        // Written here, on the row's own thread; only the rename into place waits for its turn.
        // The template's unchanged parts go to the file straight from where the template keeps
        // them, not copied into each package.
        std::vector<std::string_view> pieces;
        job.package.pieces(pieces);
        job.document = office::StagedFile(office::u8path(job.new_word), pieces);
    } catch (...) {
        job.error = std::current_exception();
    }
}

// The row's turn: its pane lines, then its document put in place, then the lines that say so.
void commit_row(Log& log, Job& job, std::size_t num, std::size_t made, CombinedDocument* combined)
{
    job.log.replay(log);
    if (job.error)
        std::rethrow_exception(job.error);
    // The combined document first: where it fails, the row's own document is not put in place
    // either.
    if (combined)
        combined->append(job.combined_row);
    try {
        job.document.commit();
    } catch (...) {
        job.error = std::current_exception();
        throw;
    }
    // The three lines go to the pane in one call.
    HeldLog done;
    show_info(done, "生成新文件：" + job.new_word);
    show_info(done, "共需生成" + decimal(num) + "个替换后的新文件,已替换完成" + decimal(made) + "个");
    show_info(done, std::string(30, '-'));
    done.replay(log);
}

// Whether the batch can go past the row's failure: anything a row meets of its own (a name that
// cannot be a file name, a value a document cannot hold, a missing picture, a failed save) but
// what every row would meet alike.
bool skippable(const Job& job, const Batch& batch)
{
    if (!job.error || job.error == batch.template_error)
        return false;
    try {
        std::rethrow_exception(job.error);
    } catch (const BatchFailure&) {
        return false;
    } catch (const UiClosed&) {
        return false;
    } catch (...) {
        return true;
    }
}

// The line of a row skipped: its failure, told from its row.
std::string skipped_line(const Job& job, const std::exception& e)
{
    std::string text = describe_failure(e);
    const std::string place = sheet_row(job.k);
    const std::string row = "第 " + decimal(job.k + 1) + " 行";
    text = text.starts_with(place) ? row + text.substr(place.size()) : row + "：" + text;
    return "运行出错：" + text + "（已跳过这一行）";
}

// "第 3、5 行" of sheet rows.
std::string rows_text(const std::vector<std::size_t>& rows)
{
    std::string text = "第 ";
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += (i ? "、" : "") + decimal(rows[i]);
    return text + " 行";
}

unsigned default_workers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, 8u);
}

// What every row reads besides the template: the plan of its rendering, its pictures, the
// names of the documents, and the hints, in the order the pane shows them. chosen: the table's
// rows the batch makes.
void set_up_rows(Batch& batch, const replace_dict_list& table, const std::vector<NumberShownOtherwise>& numbers,
                 const std::vector<std::size_t>& chosen, const std::string& word_folder,
                 const std::string& excel_folder, const Options& options)
{
    if (batch.word_template && !table.empty()) {
        batch.compiled.emplace(*batch.word_template, table.front(), options);
        batch.hints = template_hints(*batch.word_template, table.front(), options);
    }
    // The hints name the rows that are made.
    std::vector<bool> chosen_rows;
    if (chosen.size() != table.size()) {
        chosen_rows.assign(table.size(), false);
        for (const std::size_t i : chosen)
            chosen_rows[i] = true;
    }
    if (options.pictures && batch.word_template && !table.empty()) {
        batch.placeholders.emplace(*batch.word_template, table.front(), options);
        if (batch.placeholders->empty()) {
            batch.placeholders.reset();
        } else {
            batch.pictures = RowPictures(excel_folder, sheet_name, batch.placeholders->keys(), table.size());
            batch.additions_base = office::additions_base(batch.word_template->package());
            if (std::string hint = rows_without_pictures_hint(batch.pictures, table, chosen_rows); !hint.empty())
                batch.hints.push_back(std::move(hint));
        }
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
        if (std::string hint = repeated_names_hint(batch.naming, values, batch.names, blank, chosen_rows);
            !hint.empty())
            batch.hints.push_back(std::move(hint));
        if (std::string hint = options.combined ? combined_name_hint(batch.naming, values, batch.names) : "";
            !hint.empty())
            batch.hints.push_back(std::move(hint));
    }
    const std::vector<char> replaced = batch.word_template && !table.empty() && !numbers.empty()
                                           ? keys_replaced(*batch.word_template, table.front(), options)
                                           : std::vector<char>();
    for (std::string& hint : table_hints(table, numbers, replaced, batch.naming, batch.names, options.keep_going,
                                                  chosen_rows))
        batch.hints.push_back(std::move(hint));
    for (const auto& [path, what] : {std::pair{&word_folder, "模板"}, std::pair{&excel_folder, "Excel 文件"}})
        if (std::string hint = open_elsewhere_hint(*path, what); !hint.empty())
            batch.hints.push_back(std::move(hint));
}

// folder: where the documents go instead of beside the template ("" for beside it). Returns
// the number of PDFs asked for that were not made.
std::size_t run_batch(Log& log, const BatchRequest& request, const Options& options, const std::string& folder = {})
{
    const std::string& word_folder = request.word_folder;
    const std::string& excel_folder = request.excel_folder;
    const unsigned workers =
        request.make == Make::preview ? 1 : request.workers == 0 ? default_workers() : request.workers;
    log.diagnostic(word_folder);
    log.diagnostic(excel_folder);
    // A batch of another process beside the same template goes first (BatchTurn serves this one).
    std::optional<office::FolderLock> turn;
    if (request.make == Make::all_rows)
        turn.emplace(office::u8path(word_folder), [&log] { show_info(log, waiting_line); });
    // A file in another format is read from LibreOffice's copy; the documents still go beside
    // the template the user chose, under its name.
    std::optional<ConvertedInputs> converted;
    if (options.convert) {
        converted.emplace(word_folder, excel_folder);
        if (!converted->line().empty())
            show_info(log, converted->line());
    }
    const std::string& word_read = converted ? converted->word() : word_folder;
    const std::string& excel_read = converted ? converted->excel() : excel_folder;
    // With more than one worker the template opens on a thread of its own while this one reads
    // the table.
    std::future<office::DocxDocument> opening =
        std::async(workers > 1 ? std::launch::async : std::launch::deferred,
                   [&word_read] { return open_template(word_read); });
    std::vector<NumberShownOtherwise> numbers;
    replace_dict_list table = getExcelData(excel_read, sheet_name, request.date_format, options, &numbers);
    if (request.make == Make::preview && table.size() > 1)
        table.resize(1);
    // Checked before anything is written; the whole sheet is still read, for the names.
    const std::vector<std::size_t> chosen =
        (request.make == Make::preview ? RowSelection() : request.rows).data_rows(table.size());
    Batch batch;
    batch.options = options;
    batch.naming = output_naming(word_folder);
    if (!folder.empty())
        batch.naming.folder = folder + "/";
    // What killed runs left where this one writes goes first (their whole PDFs into place).
    const std::filesystem::path output_folder = office::u8path(batch.naming.folder);
    static constexpr std::string_view own_kinds[] = {"vandrel-tmp-"};
    static constexpr std::string_view spool_kinds[] = {"vandrel-combined-"};
    office::remove_dead_temporaries(output_folder, own_kinds,
                                    [&](const std::filesystem::path& dead) { PdfExport::rescue(dead, output_folder); });
    if (options.combined) {
        std::error_code ec;
        office::remove_dead_temporaries(std::filesystem::temp_directory_path(ec), spool_kinds);
    }
    // A folder that cannot be written to is told by the first document's own write.
    std::optional<office::TemporaryFolder> temporaries;
    try {
        temporaries.emplace(output_folder);
    } catch (const std::filesystem::filesystem_error&) {
    }

    try {
        batch.word_template.emplace(opening.get());
        // The other parts are read once, here, when they are to be replaced too.
        if (options.all_parts)
            load_text_parts(*batch.word_template);
    } catch (...) {
        batch.word_template.reset();
        batch.template_error = std::current_exception();
    }
    set_up_rows(batch, table, numbers, chosen, word_folder, excel_folder, options);
    // Shown again at the end, where they are seen after hundreds of lines.
    bool hinted = false;
    const auto repeat_hints = [&] {
        if (hinted)
            for (const std::string& hint : batch.hints)
                show_info(log, hint);
    };
    std::size_t written = 0;
    std::size_t not_made = 0;
    // The sheet rows skipped past (keep_going).
    std::vector<std::size_t> skipped;
    std::optional<PdfExport> pdf;
    if (options.pdf) {
        // As many LibreOffice processes as documents made at once.
        PdfExport::Settings settings = PdfExport::installed();
        settings.processes = workers;
        pdf.emplace(std::move(settings), chosen.size() + (options.combined ? 1 : 0), options.combined);
    }
    try {
        if (options.combined && batch.word_template && !chosen.empty())
            batch.combined.emplace(*batch.word_template, table.front(), output_path(batch.naming, combined_name),
                                   chosen.size(), options, batch.placeholders ? &*batch.placeholders : nullptr,
                                   workers);
        // Past failed rows the combined document takes each row once the next one is made, or the
        // batch ends: only then is it known whether it is the last.
        batch.keeps_rendered = options.keep_going && batch.combined;
        std::optional<Job> held;
        const auto append_held = [&](bool last) {
            if (!held)
                return;
            if (last && held->position + 1 != chosen.size()) {
                batch.combined->prepare(held->rendered.main, other_parts(held->rendered), *held->row, chosen.size(),
                                        held->combined_row);
            }
            batch.combined->append(held->combined_row);
        };
        // Rows are made ahead on the pool's threads and committed here in row order. The pool
        // (declared after them) is gone before the table and the batch are: its threads read
        // both until they are joined.
        RowPool<Job> pool(workers, chosen.size(), [&](Job& job, std::size_t i) {
            job.reset(i, chosen[i], table[chosen[i]]);
            make_row(job, batch);
        });
        while (Job* job = pool.next()) {
            // The first row made past failed ones brings the hints the first row would have.
            if (options.keep_going && !hinted && !skipped.empty() && !job->error) {
                for (const std::string& hint : batch.hints)
                    show_info(log, hint);
                hinted = true;
            }
            hinted = hinted || job->hinted;
            try {
                commit_row(log, *job, chosen.size(), written + 1,
                           batch.combined && !batch.keeps_rendered ? &*batch.combined : nullptr);
            } catch (const UiClosed&) {
                throw;
            } catch (const std::exception& e) {
                if (!options.keep_going || !skippable(*job, batch))
                    throw;
                show_info(log, skipped_line(*job, e));
                skipped.push_back(job->k + 1);
                if (pdf)
                    pdf->drop();
                pool.pop();
                continue;
            }
            ++written;
            if (pdf) {
                pdf->add(job->new_word);
                pdf->show_progress(log);
            }
            if (batch.keeps_rendered) {
                append_held(false);
                if (!held)
                    held.emplace();
                std::swap(*held, *job);
            }
            pool.pop();
        }
        append_held(true);
        if (batch.combined && written == 0) {
            // Every row failed: no document to hold.
            batch.combined.reset();
            show_info(log, "未生成合并文档：" + output_path(batch.naming, combined_name));
            if (pdf)
                pdf->drop();
        } else if (batch.combined) {
            batch.combined->commit();
            show_info(log, "生成合并文档：" + batch.combined->path() +
                               (skipped.empty() ? std::string()
                                                : "（只含已生成的 " + decimal(written) + " 个文件，" + rows_text(skipped) + "未生成）"));
            if (pdf)
                pdf->add(batch.combined->path());
        }
        if (pdf)
            pdf->finish(log);
        not_made = pdf ? pdf->not_made() : 0;
    } catch (const UiClosed&) {
        throw;
    } catch (const std::exception& e) {
        // The failure line also says what was made and what was not.
        repeat_hints();
        if (options.combined && !chosen.empty())
            show_info(log, "未生成合并文档：" + output_path(batch.naming, combined_name));
        const std::size_t done = written + skipped.size();
        // Every row was written: the combined document is what failed.
        if (batch.combined && done == chosen.size())
            throw;
        const std::size_t failed_row = done < chosen.size() ? chosen[done] + 2 : table.size() + 2;
        throw Failure(describe_failure(e) + "；已生成 " + decimal(written) + " 个文件，第 " + decimal(failed_row) +
                      " 行起的 " + decimal(chosen.size() - done) + " 个未生成" +
                      (skipped.empty() ? std::string() : "，" + rows_text(skipped) + "也未生成"));
    }
    repeat_hints();
    if (!skipped.empty())
        throw Failure("已生成 " + decimal(written) + " 个文件，" + rows_text(skipped) + "未生成");
    show_info(log, "------------程序运行完成---------------");
    return not_made;
}

// "预览第一份": one document to look at, in a folder of its own (the one before may still be
// open in a word processor): not a print run, and not the combined document.
std::string make_preview(Log& log, const BatchRequest& request)
{
    const std::filesystem::path folder = office::make_temp_folder("vandrel-preview-");
    Options options = request.options;
    options.pdf = false;
    options.combined = false;
    // The one document is the point: its failure is shown, not skipped.
    options.keep_going = false;
    std::error_code ec;
    try {
        run_batch(log, request, options, office::path_text(folder));
    } catch (...) {
        std::filesystem::remove_all(folder, ec);
        throw;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string path = office::path_text(entry.path());
        show_info(log, "预览文件：" + path);
        return path;
    }
    std::filesystem::remove(folder, ec);
    show_info(log, "没有可预览的文件：工作表“" + std::string(sheet_name) + "”中没有数据行");
    return {};
}

} // namespace

BatchTurn::BatchTurn(Log& log) : lock_(batch_mutex, std::try_to_lock)
{
    if (!lock_.owns_lock()) {
        show_info(log, waiting_line);
        lock_.lock();
    }
}

std::string func_start(const BatchRequest& request, Log& log, BatchOutcome* outcome)
{
    if (request.make == Make::preview)
        return make_preview(log, request);
    const std::size_t not_made = run_batch(log, request, request.options);
    if (outcome)
        outcome->pdfs_not_made = not_made;
    return {};
}

} // namespace vandrel
