// The generation batch on a realistic template, beside two floors measured in the same run:
// copying the template file, and writing packages whose word/document.xml is only deflated anew
// (the rest copied raw), which is all a batch has to write.
//
// usage: bench_batch [ROWS [TEMPLATE WORKBOOK]]
// Without a template and workbook, the fixture generator makes a pair with ROWS data rows.

#include "batch/batch.h"
#include "office/atomic_file.h"
#include "office/docx_document.h"
#include "office/platform.h"
#include "office/zip_reader.h"
#include "office/zip_writer.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Counts what the pane would show, as cheaply as a window that is not looked at.
struct CountingLog : vandrel::Log {
    std::size_t pane_bytes = 0;
    std::size_t diagnostics = 0;
    void append(std::string_view text) override { pane_bytes += text.size(); }
    void diagnostic(std::string_view) override { ++diagnostics; }
};

long peak_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Figure {
    const char* name;
    double seconds;
};

void print(const Figure& f, std::size_t n)
{
    std::printf("%-44s %9.1f docs/s %8.3f ms/doc   peak RSS %6ld KB\n", f.name, n / f.seconds,
                f.seconds * 1000.0 / n, peak_rss_kb());
}

template <class F>
double timed(F&& f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whether every entry but the main part has the same compressed bytes in both packages.
bool raw_copies_match(const std::string& a, const std::string& b)
{
    const vandrel::office::ZipReader za(a);
    const vandrel::office::ZipReader zb(b);
    if (za.count() != zb.count())
        return false;
    for (std::size_t i = 0; i < za.count(); ++i) {
        const vandrel::office::ZipEntry ea = za.stored(i);
        const vandrel::office::ZipEntry eb = zb.stored(i);
        if (ea.name != eb.name)
            return false;
        if (ea.name != "word/document.xml" && (ea.data != eb.data || ea.method != eb.method))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
    const fs::path work = fs::temp_directory_path() / ("vandrel-bench-batch-" + std::to_string(std::random_device{}()));
    fs::create_directories(work);

    std::string template_path, workbook_path;
    if (argc > 3) {
        template_path = argv[2];
        workbook_path = argv[3];
    } else {
        const std::string command = std::string("/usr/bin/python3 ") + VANDREL_FIXTURE_GENERATOR + " " +
                                    std::to_string(rows) + " '" + work.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::cerr << "bench_batch: the fixture generator failed: " << command << "\n";
            return 1;
        }
        template_path = (work / "合同模板.docx").string();
        workbook_path = (work / "数据.xlsx").string();
    }
    const fs::path batch_dir = work / "batch";
    const fs::path copy_dir = work / "copy";
    const fs::path rezip_dir = work / "rezip";
    for (const auto& d : {batch_dir, copy_dir, rezip_dir})
        fs::create_directories(d);
    const fs::path batch_template = batch_dir / vandrel::office::u8path("合同模板.docx");
    fs::copy_file(vandrel::office::u8path(template_path), batch_template);

    std::printf("template %s (%ju bytes), %zu rows\n", template_path.c_str(),
                static_cast<std::uintmax_t>(fs::file_size(vandrel::office::u8path(template_path))), rows);

    // Two rounds, the better of each kept, so that no phase alone pays for a cold cache or a
    // fresh heap.
    double copy_seconds = 1e300, rezip_seconds = 1e300, batch_seconds = 1e300;
    CountingLog ui;
    vandrel::BatchRequest request = vandrel::request_for(vandrel::office::path_text(batch_template), workbook_path);
    request.date_format = "yyyy年mm月dd日";
    for (int round = 0; round < 2; ++round) {
        // Floor 1: the template file copied as many times.
        copy_seconds = std::min(copy_seconds, timed([&] {
            for (std::size_t i = 0; i < rows; ++i)
                fs::copy_file(vandrel::office::u8path(template_path), copy_dir / ("copy-" + std::to_string(i) + ".docx"),
                              fs::copy_options::overwrite_existing);
        }));

        // Floor 2: as many packages with only the main part deflated anew, written the same safe way.
        rezip_seconds = std::min(rezip_seconds, timed([&] {
            const vandrel::office::ZipReader source(template_path);
            const std::string main_part = source.read("word/document.xml");
            const long long main_index = source.index_of("word/document.xml");
            std::vector<vandrel::office::ZipEntry> stored;
            for (std::size_t e = 0; e < source.count(); ++e)
                stored.push_back(static_cast<long long>(e) == main_index ? vandrel::office::ZipEntry{} : source.stored(e));
            for (std::size_t i = 0; i < rows; ++i) {
                const vandrel::office::ZipEntry main = vandrel::office::deflated_entry(
                    "word/document.xml", main_part, vandrel::office::DocxDocument::compression_level, 0);
                vandrel::office::ZipWriter writer;
                for (long long e = 0; e < static_cast<long long>(stored.size()); ++e)
                    writer.add(e == main_index ? main : stored[static_cast<std::size_t>(e)]);
                vandrel::office::write_file_atomically(rezip_dir / ("rezip-" + std::to_string(i) + ".docx"), writer.finish());
            }
        }));

        // The batch itself, as "开始" runs it.
        ui = CountingLog();
        batch_seconds = std::min(batch_seconds, timed([&] { vandrel::func_start(request, ui); }));
    }

    print({"floor: copy the template file", copy_seconds}, rows);
    print({"floor: raw copy + deflate document.xml", rezip_seconds}, rows);
    print({"batch (read workbook, substitute, save)", batch_seconds}, rows);
    std::printf("batch / raw-copy floor: %.2fx   batch / file copy: %.2fx\n", batch_seconds / rezip_seconds,
                batch_seconds / copy_seconds);
    std::printf("pane: %zu bytes, %zu diagnostic lines\n", ui.pane_bytes, ui.diagnostics);

    std::string sample;
    for (const auto& entry : fs::directory_iterator(batch_dir))
        if (entry.path().filename() != batch_template.filename())
            sample = entry.path().string();
    std::printf("raw copy of unchanged parts: %s\n",
                !sample.empty() && raw_copies_match(template_path, sample) ? "verified (compressed bytes identical)"
                                                                            : "MISMATCH");
    fs::remove_all(work);
    return 0;
}
