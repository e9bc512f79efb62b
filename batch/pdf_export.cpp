#include "batch/pdf_export.h"

#include "batch/libreoffice.h"
#include "batch/show_info.h"
#include "office/atomic_file.h"
#include "office/child_process.h"
#include "office/platform.h"
#include "office/text.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace vandrel {

using office::decimal;
namespace fs = std::filesystem;

namespace {

// Whether the file LibreOffice left is a whole PDF: it may exit 0 after a write that failed
// (a full disk), leaving a file cut short. A PDF ends with its "%%EOF" marker.
bool is_whole_pdf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char head[5] = {};
    if (!in.read(head, sizeof head) || std::string_view(head, sizeof head) != "%PDF-")
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff tail = std::min<std::streamoff>(size, 1024);
    std::string end(static_cast<std::size_t>(tail), '\0');
    in.seekg(size - tail);
    return in.read(end.data(), tail) && end.find("%%EOF") != std::string::npos;
}

// Why LibreOffice left a PDF cut short in folder: its own write error is not to be had, but
// a disk that is nearly full says it.
std::string cut_short_reason(const fs::path& folder)
{
    std::error_code ec;
    const fs::space_info space = fs::space(folder, ec);
    if (!ec && space.available < (std::uintmax_t{16} << 20))
        return office::io_error_text(std::make_error_code(std::errc::no_space_on_device));
    return "LibreOffice 生成的 PDF 不完整";
}

} // namespace

PdfExport::Settings PdfExport::installed()
{
    Settings settings;
    settings.program = libreoffice::find_soffice();
    settings.processes = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return settings;
}

std::string PdfExport::missing_line()
{
    return libreoffice::missing_line("生成 PDF ", "libreoffice-writer");
}

PdfExport::PdfExport(Settings settings, std::size_t total, bool with_combined)
    : settings_(std::move(settings)), total_(total), with_combined_(with_combined)
{
}

PdfExport::~PdfExport()
{
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        pending_.clear();
    }
    stop_ = true;
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    std::error_code ec;
    if (!temp_.empty())
        fs::remove_all(temp_, ec);
}

void PdfExport::rescue(const fs::path& dead, const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator chunks(dead, ec), end; !ec && chunks != end; chunks.increment(ec)) {
        std::error_code inner;
        for (fs::directory_iterator it(chunks->path(), inner); !inner && it != end; it.increment(inner)) {
            const fs::path& made = it->path();
            fs::path document = folder / made.filename();
            document.replace_extension(".docx");
            std::error_code ignored;
            if (made.extension() == ".pdf" && is_whole_pdf(made) && fs::exists(document, ignored) &&
                fs::last_write_time(document, ignored) <= fs::last_write_time(made, ignored))
                fs::rename(made, folder / made.filename(), ignored);
        }
    }
}

void PdfExport::start()
{
    // The profiles of killed runs are of no use to anyone.
    static constexpr std::string_view kinds[] = {"vandrel-pdf-"};
    std::error_code ec;
    office::remove_dead_temporaries(fs::temp_directory_path(ec), kinds);
    temp_ = office::make_temp_folder("vandrel-pdf-");
    for (unsigned k = 0; k < std::max(settings_.processes, 1u); ++k)
        workers_.emplace_back([this, k] { work(k); });
}

void PdfExport::add(const std::string& document)
{
    if (settings_.program.empty())
        return;
    {
        const std::lock_guard lock(mutex_);
        if (workers_.empty())
            start();
        pending_.push_back({document, false});
        ++added_;
    }
    changed_.notify_all();
}

void PdfExport::drop()
{
    const std::lock_guard lock(mutex_);
    --total_;
}

void PdfExport::say(std::string line)
{
    // Called with mutex_ held.
    lines_.push_back(std::move(line));
}

void PdfExport::show_progress(Log& log)
{
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(mutex_);
        lines.swap(lines_);
    }
    for (const std::string& line : lines)
        show_info(log, line);
}

void PdfExport::finish(Log& log)
{
    if (settings_.program.empty()) {
        show_info(log, missing_line());
        return;
    }
    {
        std::unique_lock lock(mutex_);
        closed_ = true;
        changed_.notify_all();
        for (;;) {
            changed_.wait(lock, [&] { return !lines_.empty() || done_ == added_; });
            std::vector<std::string> lines;
            lines.swap(lines_);
            const bool all_done = done_ == added_;
            lock.unlock();
            for (const std::string& line : lines)
                show_info(log, line);
            lock.lock();
            if (all_done && lines_.empty())
                break;
        }
    }
    if (!failed_.empty())
        show_info(log, "提示：有 " + decimal(failed_.size()) + " 个文件没有生成 PDF（见上面“无法生成 PDF”的行），其余 " +
                          decimal(added_ - failed_.size()) + " 个已生成");
}

void PdfExport::work(unsigned worker)
{
    // A profile that a stopped process may have left locked is not used again.
    unsigned generation = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !pending_.empty() || closed_; });
        if (pending_.empty())
            return;
        // Documents come far faster than a process starts, and a start costs as much as many
        // documents: a short wait gathers a full chunk for each idle process (this one among
        // them), or every document still to come.
        const auto idle = [&] { return std::max(settings_.processes, 1u) - busy_; };
        const auto gathered = [&] {
            return closed_ || added_ >= total_ || pending_.size() >= settings_.chunk * idle();
        };
        if (!gathered())
            changed_.wait_for(lock, std::chrono::milliseconds(200), gathered);
        if (pending_.empty())
            continue;
        // Shared out evenly among the idle processes, so that they end together.
        const std::size_t share = (pending_.size() + idle() - 1) / idle();
        const std::size_t n = std::clamp<std::size_t>(share, 1, settings_.chunk);
        // One folder per chunk: the PDFs are moved beside their documents.
        std::vector<Document> chunk;
        const fs::path folder = office::u8path(pending_.front().path).parent_path();
        while (chunk.size() < n && !pending_.empty() &&
               office::u8path(pending_.front().path).parent_path() == folder) {
            chunk.push_back(std::move(pending_.front()));
            pending_.pop_front();
        }
        ++busy_;
        lock.unlock();
        convert(worker, generation, std::move(chunk));
        lock.lock();
        --busy_;
        if (stop_)
            return;
    }
}

void PdfExport::convert(unsigned worker, unsigned& generation, std::vector<Document> chunk)
{
    std::error_code ec;
    // LibreOffice is given absolute paths: a bare name beginning with "-" would be read as one
    // of its options, and the work stays beside the documents, on their own file system.
    const fs::path folder = fs::absolute(office::u8path(chunk.front().path), ec).parent_path();
    fs::path out;
    try {
        // In the batch's own temporary folder there, where a later run finds what a kill left.
        const fs::path hidden = office::temporary_folder_of(folder);
        out = hidden.empty() ? office::make_temp_folder(".vandrel-pdf-", folder) : office::make_temp_folder("pdf-", hidden);
    } catch (const fs::filesystem_error&) {
        // The folder could not be written: every document of the chunk is named below.
    }
    const fs::path profile = temp_ / office::u8path(decimal(worker) + "-" + decimal(generation));
    std::vector<std::string> arguments = libreoffice::headless_arguments(profile);
    arguments.insert(arguments.end(), {"--convert-to", "pdf:writer_pdf_Export", "--outdir", office::path_text(out)});
    for (const Document& document : chunk)
        arguments.push_back(office::path_text(folder / office::u8path(document.path).filename()));
    const auto limit = settings_.chunk_limit + settings_.per_document * static_cast<long>(chunk.size());
    const office::ChildResult result =
        out.empty() ? office::ChildResult{} : office::run_child(settings_.program, arguments, limit, &stop_);

    // What was made whole is put in place even when the run was stopped. A document whose PDF
    // was cut short or could not be moved has its own reason.
    std::vector<Document> missing;
    std::vector<std::string> reasons;
    for (Document& document : chunk) {
        const fs::path made = out / office::u8path(document.path).filename().replace_extension(".pdf");
        std::string reason;
        if (!out.empty() && fs::is_regular_file(made, ec)) {
            if (is_whole_pdf(made)) {
                fs::rename(made, folder / made.filename(), ec);
                if (!ec)
                    continue;
                reason = "无法把 PDF 移到文件所在的文件夹：" + office::io_error_text(ec);
            } else {
                reason = cut_short_reason(folder);
            }
        }
        missing.push_back(std::move(document));
        reasons.push_back(std::move(reason));
    }
    if (!out.empty())
        fs::remove_all(out, ec);
    if (stop_)
        return;

    const std::lock_guard lock(mutex_);
    const bool ended_normally = result.started && !result.timed_out && result.exit_code == 0;
    std::size_t requeued = 0;
    if (!ended_normally) {
        ++generation;
        // The process was converting the first document it had not finished; the later ones
        // never had their turn and go back to the front of the queue, once.
        for (std::size_t i = missing.size(); i-- > 1;) {
            if (!missing[i].retried && reasons[i].empty()) {
                missing[i].retried = true;
                pending_.push_front(std::move(missing[i]));
                missing.erase(missing.begin() + static_cast<long>(i));
                reasons.erase(reasons.begin() + static_cast<long>(i));
                ++requeued;
            }
        }
    }
    const std::string why = out.empty()         ? "无法在文件所在的文件夹中写入"
                            : !result.started   ? "无法启动 LibreOffice（" + settings_.program + "）"
                            : result.timed_out ? "LibreOffice 用时超过 " +
                                                     decimal(static_cast<std::size_t>(
                                                         std::chrono::duration_cast<std::chrono::seconds>(limit).count())) +
                                                     " 秒，已停止"
                            : ended_normally   ? "LibreOffice 未能打开或转换这个文件"
                                               : "LibreOffice 意外退出";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        say("无法生成 PDF：" + missing[i].path + "（" + (reasons[i].empty() ? why : reasons[i]) + "）");
        failed_.push_back(missing[i].path);
    }
    done_ += chunk.size() - requeued;
    // Beside "共需生成N个", the count is one more with the combined document: say why.
    say("正在生成 PDF：" + decimal(done_ - failed_.size()) + "/" + decimal(total_) +
        (with_combined_ ? "（其中 1 个是合并文档的）" : ""));
    changed_.notify_all();
}

} // namespace vandrel
