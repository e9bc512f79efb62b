// vandrel-batch killed with SIGKILL at random moments of a batch of a few hundred rows: every
// .docx it leaves opens whole (each part inflates with a good CRC, the main part parses), the
// user's own files are untouched, anything else it leaves is its folder of temporary files
// ".vandrel-tmp-<pid>-<start>", and the next whole run removes every one of those. Killed while
// LibreOffice makes its PDFs, it leaves no converter running.

#include "office/child_process.h"
#include "office/docx_document.h"
#include "office/zip_reader.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <regex>
#include <thread>

namespace vandrel::test {
namespace {

using Clock = std::chrono::steady_clock;

pid_t start_batch(const std::string& word, const std::string& excel)
{
    const std::string program = std::string(VANDREL_BIN_DIR) + "/vandrel-batch";
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        execl(program.c_str(), program.c_str(), word.c_str(), excel.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// A table of count rows, named 第0号, 第1号, ….
std::vector<std::vector<std::string>> numbered_rows(int count)
{
    std::vector<std::vector<std::string>> rows = {{"哦名称哦", "哦金额哦"}};
    for (int i = 0; i < count; ++i)
        rows.push_back({"第" + std::to_string(i) + "号", std::to_string(1000 + i)});
    return rows;
}

TEST(Crash, KilledAtRandomMomentsLeavesOnlyWholeDocuments)
{
    TempDir dir;
    const std::string word = copy_fixture(dir, "writer-template.docx", "模板.docx");
    const std::string excel = dir.file("数据.xlsx");
    write_workbook(excel, numbered_rows(300));
    // The user's own files: a note, and an output of an earlier batch that this one replaces.
    const std::string note = dir.file("笔记.txt");
    write_file(note, "请勿改动");
    const std::string earlier = dir.file("模板-第7号.docx");
    write_docx(earlier, paragraph("上一批的第7号"));
    const std::string earlier_bytes = read_file(earlier);
    const std::string template_bytes = read_file(word);
    const std::string workbook_bytes = read_file(excel);

    // How long one whole batch takes here, to spread the kills over it: the fastest of three, since
    // the first run pays for cold caches and a batch killed after its end tells nothing.
    int status = 0;
    auto whole = std::chrono::microseconds::max();
    for (int run = 0; run < 3; ++run) {
        const auto begin = Clock::now();
        waitpid(start_batch(word, excel), &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin));
    }
    // The earlier output is replaced whole (checked with every other document below).
    EXPECT_NE(read_file(earlier), earlier_bytes);

    const std::regex temp_name(R"(\.vandrel-tmp-[0-9]+-[0-9]+)");
    std::mt19937 random(20261216);
    // Each document is checked when it is new or has changed since the last kill.
    std::map<std::string, fs::file_time_type> checked;
    int killed_mid_batch = 0;
    std::size_t temporaries_seen = 0;
    // Kills go on until 100 have landed mid-batch. When the machine's load drops, a batch runs
    // faster than the measured ones: a batch that ends before its kill is timed, and the next
    // kills are spread over that shorter time.
    int kill_number = 0;
    for (; killed_mid_batch < 100 && kill_number < 300; ++kill_number) {
        const auto begin = Clock::now();
        const pid_t pid = start_batch(word, excel);
        const auto kill_at =
            begin + std::chrono::microseconds(std::uniform_int_distribution<long long>(0, whole.count() * 9 / 10)(random));
        bool ended = false;
        while (Clock::now() < kill_at) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin));
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (WIFSIGNALED(status))
            ++killed_mid_batch;

        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = office::path_text(entry.path().filename());
            const std::string path = office::path_text(entry.path());
            if (name.find(".vandrel-tmp-") != std::string::npos) {
                EXPECT_TRUE(std::regex_match(name, temp_name)) << name;
                // At most one temporary file per row made ahead of its turn: two rounds of at most
                // eight workers, and two more.
                EXPECT_LE(std::distance(fs::directory_iterator(entry.path()), fs::directory_iterator()), 18) << name;
                ++temporaries_seen;
                continue;
            }
            if (!name.ends_with(".docx"))
                continue;
            const auto written = fs::last_write_time(entry.path());
            if (const auto seen = checked.find(name); seen != checked.end() && seen->second == written)
                continue;
            checked[name] = written;
            try {
                const office::ZipReader zip(path);
                for (const std::string& part : zip.names())
                    zip.read(part);
                office::DocxDocument::open(path);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "kill " << kill_number << ": " << name << ": " << e.what();
            }
        }
    }
    EXPECT_GE(killed_mid_batch, 100);
    // The next whole run removes what the killed ones left.
    waitpid(start_batch(word, excel), &status, 0);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(office::path_text(entry.path().filename()).find("vandrel-tmp-"), std::string::npos)
            << entry.path();
    EXPECT_EQ(read_file(note), "请勿改动");
    EXPECT_EQ(read_file(word), template_bytes);
    EXPECT_EQ(read_file(excel), workbook_bytes);
    std::cout << "[          ] " << killed_mid_batch << " of " << kill_number << " kills mid-batch, " << temporaries_seen
              << " kills left their temporary folder, whole batch " << whole.count() / 1000 << " ms\n";
}

// What /proc file holds; empty once its process has gone (reading it then fails).
std::string proc_text(const fs::path& file)
{
    std::string text;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// The live processes whose command line holds marker, with their names.
std::map<pid_t, std::string> processes_naming(const std::string& marker)
{
    std::map<pid_t, std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A zombie's command line reads empty: it runs no more.
        if (proc_text(it->path() / "cmdline").find(marker) == std::string::npos)
            continue;
        std::string name = proc_text(it->path() / "comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        found[std::stoi(pid)] = name;
    }
    return found;
}

TEST(Crash, KilledWhileMakingPdfsLeavesNoConverterRunning)
{
    // LibreOffice's soffice is a script whose work is done by a process it starts (soffice.bin,
    // by way of oosplash); the stand-in likewise starts a shell that runs on. Each converter's
    // command line names its profile, which lies in the batch's temporary folder.
    TempDir tools;
    write_file(tools.file("soffice"), "#!/bin/sh\nsh -c 'sleep 600; :' \"$1\" &\nwait\n");
    ::chmod(tools.file("soffice").c_str(), 0755);
    const struct {
        const char* converter;
        std::string tools;
        // The name of the process that does the work.
        std::string worker;
    } cases[] = {{"stand-in", tools.file(""), "sh"}, {"LibreOffice", "", "soffice.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.converter);
        if (c.tools.empty() && office::find_in_path("soffice").empty())
            continue;
        TempDir dir;
        TempDir temp;
        const std::string word = copy_fixture(dir, "writer-template.docx", "模板.docx");
        const std::string excel = dir.file("数据.xlsx");
        write_workbook(excel, numbered_rows(40));
        const std::string path = c.tools.empty() ? std::string(std::getenv("PATH")) : c.tools + ":" + std::getenv("PATH");
        const std::string program = std::string(VANDREL_BIN_DIR) + "/vandrel-batch";
        const pid_t pid = fork();
        if (pid == 0) {
            if (setenv("TMPDIR", temp.path().c_str(), 1) != 0 || setenv("PATH", path.c_str(), 1) != 0 ||
                !freopen("/dev/null", "w", stdout))
                _exit(126);
            execl(program.c_str(), program.c_str(), "--pdf", word.c_str(), excel.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string marker = temp.path().string();
        const auto working = [&] {
            for (const auto& [process, name] : processes_naming(marker))
                if (name == c.worker)
                    return true;
            return false;
        };
        // LibreOffice may take long to start on a loaded machine.
        for (const auto deadline = Clock::now() + std::chrono::seconds(180); !working() && Clock::now() < deadline;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(working());
        int status = 0;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        // The guardian is woken by the kernel as the batch ends: a few seconds are plenty.
        std::map<pid_t, std::string> left = processes_naming(marker);
        for (const auto deadline = Clock::now() + std::chrono::seconds(5); !left.empty() && Clock::now() < deadline;
             left = processes_naming(marker))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const auto& [process, name] : left) {
            ADD_FAILURE() << name << " (" << process << ") runs on after the batch was killed";
            kill(process, SIGKILL);
        }
    }
}

} // namespace
} // namespace vandrel::test
