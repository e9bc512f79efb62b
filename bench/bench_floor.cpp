// The floor of a batch on the same libraries: N packages of the template whose unchanged parts
// are copied as they are stored and whose word/document.xml is deflated anew from the template's
// own bytes (no parsing, no substitution), each written beside its target and renamed.
//
// usage: bench_floor TEMPLATE N
// Outputs go beside TEMPLATE as <stem>-floor<i>.docx.

#include "office/atomic_file.h"
#include "office/docx_document.h"
#include "office/platform.h"
#include "office/zip_reader.h"
#include "office/zip_writer.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_floor TEMPLATE N\n");
        return 2;
    }
    const std::string template_path = argv[1];
    const long n = std::strtol(argv[2], nullptr, 10);
    const std::filesystem::path source_path = vandrel::office::u8path(template_path);
    const std::filesystem::path folder = source_path.parent_path();
    const std::string stem = vandrel::office::path_text(source_path.stem());

    const auto start = std::chrono::steady_clock::now();
    // The template is opened once, as the batch opens it, and each package is made by the
    // batch's own code, from the main part's unchanged bytes.
    const vandrel::office::DocxDocument document = vandrel::office::DocxDocument::open(template_path);
    const std::string main_part = vandrel::office::ZipReader(template_path).read("word/document.xml");
    vandrel::office::ZipLayout package;
    std::vector<std::string_view> pieces;
    for (long i = 1; i <= n; ++i) {
        document.package_with(main_part, package);
        package.pieces(pieces);
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
        const std::string text(digits, end);
        const std::string padded = std::string(text.size() < 5 ? 5 - text.size() : 0, '0') + text;
        vandrel::office::write_file_atomically(folder / vandrel::office::u8path(stem + "-floor" + padded + ".docx"), pieces);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "floor[c++]: %ld docs, %.3fs, %.3f ms/doc in-process\n", n, seconds, seconds * 1000 / n);
    return 0;
}
