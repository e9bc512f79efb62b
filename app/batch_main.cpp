// vandrel-batch: the batch of the "开始" button without a window, for scripts and servers.
// Standard output receives exactly what the info pane would show.

#include "app/chosen_paths.h"
#include "batch/batch.h"
#include "batch/date_formats.h"
#include "batch/options.h"
#include "batch/row_selection.h"
#include "batch/run_command.h"
#include "batch/show_info.h"
#include "office/platform.h"
#include "samples/instructions.h"
#include "samples/samples.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view usage_text =
    "usage: vandrel-batch [--date-format NAME|N] [--verbose] [--jobs N] [OPTION...] TEMPLATE WORKBOOK\n"
    "       vandrel-batch --preview [OPTION...] TEMPLATE WORKBOOK\n"
    "       vandrel-batch --make-samples DIR\n"
    "       vandrel-batch --instructions\n"
    "       vandrel-batch --help | --version\n";

void write(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

// The info pane is standard output; diagnostics go to standard error only when asked for.
class ConsoleLog : public vandrel::Log {
public:
    explicit ConsoleLog(bool verbose) : verbose_(verbose)
    {
        // A batch writes dozens of lines per document: into a pipe or a file they go in large
        // writes, while a terminal still shows them as they come.
        if (!vandrel::office::is_terminal(stdout))
            std::setvbuf(stdout, nullptr, _IOFBF, std::size_t{1} << 16);
    }

    void append(std::string_view text) override { write(stdout, text); }
    void diagnostic(std::string_view line) override
    {
        if (!verbose_)
            return;
        // Keep the two streams in the order they were written when both go to one terminal.
        std::fflush(stdout);
        write(stderr, line);
        write(stderr, "\n");
    }

private:
    bool verbose_;
};

int usage_error(std::string_view problem)
{
    write(stderr, "vandrel-batch: ");
    write(stderr, problem);
    write(stderr, "\n");
    write(stderr, usage_text);
    return 2;
}

void print_help()
{
    write(stdout, usage_text);
    write(stdout,
          "\nFills TEMPLATE (.docx) once per data row of the sheet \"替换信息\" of WORKBOOK (.xlsx)\n"
          "and writes each result beside the template, exactly as the window's \"开始\" does.\n\n"
          "  --date-format NAME|N  how date cells are written: a name below or its number\n"
          "                        (default 1)\n"
          "  --verbose             write the diagnostic lines to standard error\n"
          "  --jobs N              make N documents at once (default: one per core); the\n"
          "                        documents and the output still come in row order\n"
          "  --rows ROWS           make only these sheet rows, as Excel numbers them\n"
          "                        (2-50,75,80-90; 100- runs to the end); each document is\n"
          "                        named as a run of the whole sheet names it\n");
    // The options beyond the default rules, off unless given (the window's menu "选项").
    for (const vandrel::OptionEntry& entry : vandrel::option_entries) {
        // The help column starts at 24; a longer flag has its text on the lines below.
        const std::string indent(24, ' ');
        write(stdout, "  ");
        write(stdout, entry.flag);
        write(stdout, entry.flag.size() <= 20 ? std::string(22 - entry.flag.size(), ' ') : "\n" + indent);
        for (const char c : entry.help)
            write(stdout, c == '\n' ? "\n" + indent : std::string(1, c));
        write(stdout, "\n");
    }
    write(stdout,
          "  --preview             write only the first row's document, into a new temporary\n"
          "                        folder, and print its path (\"#预览文件：PATH\")\n"
          "  --make-samples DIR    write the sample template and workbook into DIR (made,\n"
          "                        with its parents, when missing)\n"
          "  --instructions        print the instructions text\n"
          "  --help, --version     print this text, or the version\n\n"
          "Date formats:\n");
    for (std::size_t i = 0; i < vandrel::date_format_names.size(); ++i) {
        char number[4];
        const auto end = std::to_chars(number, number + sizeof number, i + 1).ptr;
        write(stdout, i + 1 < 10 ? "   " : "  ");
        write(stdout, std::string_view(number, static_cast<std::size_t>(end - number)));
        write(stdout, "  ");
        write(stdout, vandrel::date_format_names[i]);
        write(stdout, "\n");
    }
    write(stdout, "\nExit status: 0 done, 1 the job failed (see the \"运行出错：\" line) or a PDF asked for was\n"
          "not made (see the \"无法生成 PDF：\" lines), 2 usage error.\n");
}

// One of the 13 names, or its position 1 to 13.
std::optional<std::string> date_format_named(std::string_view text)
{
    if (vandrel::parse_date_format(text))
        return std::string(text);
    unsigned n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size() && n >= 1 && n <= vandrel::date_format_names.size())
        return std::string(vandrel::date_format_names[n - 1]);
    return std::nullopt;
}

// An option that takes a value, as "--name VALUE" or "--name=VALUE".
struct ValuedOption {
    // Whether the argument is the option.
    bool given = false;
    // Its value; unset when the option is the last argument and has none.
    std::optional<std::string_view> value;
};

// Reads args[i] as the option name; i moves past a value given as the next argument.
ValuedOption valued_option(std::string_view name, const std::vector<std::string_view>& args, std::size_t& i)
{
    const std::string_view arg = args[i];
    ValuedOption out;
    if (arg == name) {
        out.given = true;
        if (i + 1 < args.size())
            out.value = args[++i];
    } else if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        out.given = true;
        out.value = arg.substr(name.size() + 1);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    vandrel::office::use_utf8_standard_streams();
    const std::vector<std::string> arguments = vandrel::office::utf8_arguments(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());
    std::string format(vandrel::date_format_names.front());
    bool verbose = false;
    bool instructions = false;
    bool preview = false;
    bool format_given = false;
    unsigned jobs = 0;
    vandrel::Options options;
    bool option_given = false;
    std::optional<std::string> samples_folder;
    std::optional<vandrel::RowSelection> rows;
    std::vector<std::string> paths;

    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options_end || arg == "-" || !arg.starts_with("-")) {
            paths.emplace_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--help" || arg == "-h") {
            print_help();
            return 0;
        } else if (arg == "--version") {
            write(stdout, "vandrel-batch " VANDREL_VERSION "\n");
            return 0;
        } else if (arg == "--verbose" || arg == "-v") {
            verbose = true;
        } else if (arg == "--instructions") {
            instructions = true;
        } else if (arg == "--preview") {
            preview = true;
        } else if (const auto entry = std::ranges::find(vandrel::option_entries, arg, &vandrel::OptionEntry::flag);
                   entry != vandrel::option_entries.end()) {
            options.*(entry->member) = true;
            option_given = true;
        } else if (const ValuedOption format_option = valued_option("--date-format", args, i); format_option.given) {
            if (!format_option.value)
                return usage_error("--date-format needs a format name or a number from 1 to 13");
            const std::optional<std::string> named = date_format_named(*format_option.value);
            if (!named)
                return usage_error("unknown date format: " + std::string(*format_option.value) + " (see --help)");
            format = *named;
            format_given = true;
        } else if (const ValuedOption jobs_option = valued_option("--jobs", args, i); jobs_option.given) {
            // A missing value reads as the empty text, which is no number either.
            const std::string_view value = jobs_option.value.value_or("");
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
            if (ec != std::errc() || end != value.data() + value.size() || jobs < 1 || jobs > 64)
                return usage_error("--jobs needs a number from 1 to 64");
        } else if (const ValuedOption rows_option = valued_option("--rows", args, i); rows_option.given) {
            if (!rows_option.value)
                return usage_error("--rows needs the sheet rows to make, e.g. 2-50,75,80-90");
            try {
                rows = vandrel::RowSelection::parse(*rows_option.value);
            } catch (const vandrel::RowSelectionError& e) {
                return usage_error("--rows: " + std::string(e.what()));
            }
        } else if (const ValuedOption samples_option = valued_option("--make-samples", args, i); samples_option.given) {
            if (!samples_option.value)
                return usage_error("--make-samples needs a folder");
            samples_folder = std::string(*samples_option.value);
        } else {
            return usage_error("unknown option: " + std::string(arg));
        }
    }

    const int modes = (samples_folder ? 1 : 0) + (instructions ? 1 : 0) + (preview ? 1 : 0);
    if (modes > 1 || (modes == 1 && !preview && (!paths.empty() || format_given || jobs != 0 || option_given || rows)))
        return usage_error("--make-samples and --instructions stand alone");
    if (preview && rows)
        return usage_error("--preview makes the first row only: --rows does not go with it");
    if ((modes == 0 || preview) && paths.size() != 2)
        return usage_error(paths.size() < 2 ? "TEMPLATE and WORKBOOK are both needed" : "too many arguments");

    ConsoleLog log(verbose);
    bool ok = false;
    std::size_t pdfs_not_made = 0;
    if (samples_folder) {
        std::string folder = *samples_folder;
        // The samples are written as folder + "//name"; a trailing separator would add a third.
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
            folder.pop_back();
        ok = vandrel::run_command(log, [&] { vandrel::make_muban(log, folder); }, "vandrel-batch: ");
    } else if (instructions) {
        ok = vandrel::run_command(log, [&] { vandrel::open_shuoming(log); }, "vandrel-batch: ");
    } else {
        // A chosen row past the sheet's end is known once the sheet is read, before anything is
        // written: a usage error too.
        std::optional<std::string> rows_problem;
        ok = vandrel::run_command(
            log,
            [&] {
                if (!vandrel::paths_chosen(log, paths[0], paths[1]))
                    return;
                if (const std::string line = vandrel::options_on_line(options); !line.empty())
                    vandrel::show_info(log, line);
                vandrel::BatchRequest request = vandrel::request_for(paths[0], paths[1]);
                request.date_format = format;
                request.options = options;
                request.workers = jobs;
                request.make = preview ? vandrel::Make::preview : vandrel::Make::all_rows;
                request.rows = rows.value_or(vandrel::RowSelection());
                const std::optional<vandrel::BatchTurn> turn =
                    preview ? std::nullopt : std::make_optional<vandrel::BatchTurn>(log);
                vandrel::BatchOutcome outcome;
                try {
                    vandrel::func_start(request, log, &outcome);
                } catch (const vandrel::RowSelectionError& e) {
                    rows_problem = e.what();
                }
                pdfs_not_made = outcome.pdfs_not_made;
            },
            "vandrel-batch: ");
        if (rows_problem) {
            std::fflush(stdout);
            return usage_error("--rows: " + *rows_problem);
        }
    }
    std::fflush(stdout);
    // A PDF asked for and not made fails the run, after every document was written.
    return ok && pdfs_not_made == 0 ? 0 : 1;
}
