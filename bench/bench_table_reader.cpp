// Reads a generated 100,000-row × 10-column replacement sheet with getExcelData and prints the
// time per 1,000 rows and the peak memory. The workbook is written by libxlsxwriter in a child
// process, so that the writer's memory does not count towards the reader's peak.
//
// usage: bench_table_reader [rows]

#include "batch/table_reader.h"

#include <xlsxwriter.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int columns = 10;

// Text, numbers, dates, a date-time, a boolean and a formula with its result: the kinds of
// cell a real replacement sheet holds.
int write_workbook(const std::string& path, int rows)
{
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "替换信息");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* date_time = workbook_add_format(book);
    format_set_num_format(date_time, "yyyy-mm-dd hh:mm:ss");

    // Row 0 holds the keys the reader looks for; data rows follow from row 1, so the sheet has
    // rows + 1 rows in all.
    const char* keys[columns] = {"哦名称哦", "哦金额哦", "哦日期哦", "哦日期时间哦", "哦地址哦",
                                 "哦编号哦", "哦备注哦", "哦比例哦", "哦布尔哦", "哦公式哦"};
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), keys[c], nullptr);

    const char* notes[] = {"已付款", "未付款", "待确认", "第一行\n第二行"};
    char text[64];
    for (int r = 1; r <= rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        // The 64-byte buffer is reused for each text cell. snprintf cuts a text that is too long
        // rather than overrun it. For example, r = 42 gives 客户000042.
        std::snprintf(text, sizeof text, "客户%06d", r);
        worksheet_write_string(sheet, row, 0, text, nullptr);
        worksheet_write_number(sheet, row, 1, r * 12.25, nullptr);
        // Date serials repeat every 5000 rows. For example, r = 5001 writes 40001 again.
        worksheet_write_number(sheet, row, 2, 40000 + r % 5000, date);
        // The fraction of a day comes from r % 86400. For r = 43200 the day is 40000 + 3200 and
        // the fraction is 0.5, so the cell holds 43200.5: noon.
        worksheet_write_number(sheet, row, 3, 40000 + r % 5000 + (r % 86400) / 86400.0, date_time);
        std::snprintf(text, sizeof text, "北京市海淀区中关村大街%d号", r);
        worksheet_write_string(sheet, row, 4, text, nullptr);
        worksheet_write_number(sheet, row, 5, r, nullptr);
        // The notes repeat every four rows, so every fourth row has a cell with a line feed in it.
        worksheet_write_string(sheet, row, 6, notes[r % 4], nullptr);
        worksheet_write_number(sheet, row, 7, 1.0 / (r + 1), nullptr);
        worksheet_write_boolean(sheet, row, 8, r % 2, nullptr);
        std::snprintf(text, sizeof text, "=B%d*2", r + 1);
        // Worksheet row r is Excel row r + 1, so the formula points at column B of its own row.
        // The stored result r * 24.5 is twice that cell's r * 12.25.
        worksheet_write_formula_num(sheet, row, 9, text, nullptr, r * 24.5);
    }
    // main reads this as the child's exit status.
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}

// CPU seconds of this process so far: steadier than the clock on a shared machine.
double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are added separately. A microsecond sum above one million still
    // comes out right after the division.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peak_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a high-water mark and never falls, so later readings include every earlier
    // peak.
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, and max raises that, or any negative count, to
    // 1.
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    // mkdtemp writes the folder's name over the XXXXXX, so the template has to be a writable
    // array.
    char folder_template[] = "/tmp/vandrel-bench-XXXXXX";
    if (!mkdtemp(folder_template)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = folder_template;
    const std::string path = (folder / "bench.xlsx").string();

    // Only the child runs libxlsxwriter, so the writer's allocations never reach the parent's
    // ru_maxrss.
    const pid_t child = fork();
    if (child == 0)
        _exit(write_workbook(path, rows));
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "writing the workbook failed\n");
        return 1;
    }

    const long before = peak_kib();
    double best = 1e9;
    double best_cpu = 1e9;
    std::size_t read_rows = 0;
    // The shortest wall time and the shortest CPU time are kept separately, so the two may come
    // from different runs.
    for (int run = 0; run < 3; ++run) {
        const double cpu_start = cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        const vandrel::replace_dict_list table = vandrel::getExcelData(path, "替换信息", "yyyy-mm-dd HH:MM:SS");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        best_cpu = std::min(best_cpu, cpu_seconds() - cpu_start);
        read_rows = table.size();
    }
    const long peak = peak_kib();

    std::printf("workbook: %d rows x %d columns, %.1f MB on disk\n", rows, columns,
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);
    std::printf("getExcelData: %zu replacement rows in %.3f s (best of 3), %.3f ms per 1,000 rows\n", read_rows, best,
                best * 1e6 / rows);
    std::printf("cpu time: %.3f s (best of 3), %.3f ms per 1,000 rows\n", best_cpu, best_cpu * 1e6 / rows);
    std::printf("peak memory: %.1f MB (%.1f MB before reading)\n", peak / 1024.0, before / 1024.0);

    std::filesystem::remove_all(folder);
    return 0;
}
