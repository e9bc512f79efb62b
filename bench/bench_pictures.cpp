// The pictures option against the plain batch: 1,000 rows, each with its own 200 KB JPEG named
// by a path in its row, made with and without --pictures, beside the time to copy those JPEGs
// (read each, write it into another folder). Target: the pictures cost at most 1.5 times the
// copy. Prints the best of --rounds runs of each.
//
// usage: bench_pictures BIN_DIR [ROWS] [ROUNDS]

#include "office/atomic_file.h"
#include "office/platform.h"
#include "tests/support/package_builder.h"
#include "tests/support/picture_files.h"
#include "tests/support/picture_templates.h"

#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each photo's target size in bytes; photo() overshoots it by at most 3 bytes, when a remainder
// below 4 still takes a whole empty segment.
constexpr std::size_t photo_size = 200 * 1024;

// A real JPEG grown to photo_size by comment segments of random bytes: each file its own, and
// as little compressible as a photo.
std::string photo(std::mt19937& random)
{
    const std::string base = vandrel::test::jpeg_picture(64, 48);
    std::string out = base.substr(0, 2);
    std::size_t rest = photo_size - base.size();
    while (rest > 0) {
        // Four bytes of rest are kept for the segment's marker and length, and the cap of 60000
        // keeps length (chunk + 2) inside the 16-bit field. Example: rest 70000 gives chunk 60000
        // (a 60004-byte segment, rest 9996), then chunk 9992 (a 9996-byte segment, rest 0).
        const std::size_t chunk = std::min<std::size_t>(rest - std::min<std::size_t>(rest, 4), 60000);
        const std::size_t length = chunk + 2;
        // 0xFF 0xFE is the JPEG comment marker; its length field counts its own two bytes but not
        // the marker's, hence chunk + 2, written high byte first.
        out += "\xff\xfe";
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xff);
        for (std::size_t i = 0; i < chunk; ++i)
            out += static_cast<char>(random() & 0xff);
        rest -= std::min(rest, chunk + 4);
        // Chunk is 0 only when rest is at most 4, and that segment always brings rest to 0.
        if (chunk == 0)
            break;
    }
    // The segments sit right after the start-of-image marker (the first two bytes of base), ahead
    // of all of base's other segments, so the file still reads as the same small image.
    return out + base.substr(2);
}

// Wall-clock time of one shell command, process start included; a failed launch or a non-zero exit
// ends the whole bench with status 1.
double run(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_pictures: %s failed\n", command.c_str());
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_pictures BIN_DIR [ROWS] [ROUNDS]\n");
        return 2;
    }
    const std::string bin = argv[1];
    const int rows = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const fs::path work = vandrel::office::make_temp_folder("vandrel-bench-pictures-");
    const fs::path photos = work / "照片";
    fs::create_directories(photos);
    // A fixed seed makes the same photos on every run, while the advancing generator still makes
    // each row's bytes its own.
    std::mt19937 random(26);
    for (int i = 1; i <= rows; ++i)
        vandrel::office::write_file_atomically(photos / (std::to_string(i) + ".jpg"), photo(random));

    const std::string book_path = vandrel::office::path_text(work / "名单.xlsx");
    lxw_workbook* book = workbook_new(book_path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "替换信息");
    // The first row holds the two keys; row i then names person i and the relative path 照片/i.jpg.
    worksheet_write_string(sheet, 0, 0, "哦名称哦", nullptr);
    worksheet_write_string(sheet, 0, 1, "哦照片哦", nullptr);
    for (int i = 1; i <= rows; ++i) {
        worksheet_write_string(sheet, static_cast<lxw_row_t>(i), 0, ("人" + std::to_string(i)).c_str(), nullptr);
        worksheet_write_string(sheet, static_cast<lxw_row_t>(i), 1, ("照片/" + std::to_string(i) + ".jpg").c_str(), nullptr);
    }
    workbook_close(book);
    const std::string template_path = vandrel::office::path_text(work / "证书.docx");
    vandrel::test::write_package(template_path, vandrel::test::picture_template(vandrel::test::PicturePlace::cell));
    const fs::path out = work / "out";
    const auto quoted = [](const std::string& s) { return "'" + s + "'"; };
    // Each run starts from an emptied out folder that holds only a fresh copy of the template, so
    // no earlier output is reused.
    const auto batch = [&](bool pictures) {
        fs::remove_all(out);
        fs::create_directories(out);
        fs::copy_file(vandrel::office::u8path(template_path), out / "证书.docx");
        return run(quoted(bin + "/vandrel-batch") + (pictures ? " --pictures " : " ") +
                   quoted(vandrel::office::path_text(out / "证书.docx")) + " " + quoted(book_path) + " >/dev/null");
    };
    // The floor: up to photo_size bytes of each photo read and written to another folder with the
    // same atomic write.
    const auto copy = [&] {
        const fs::path to = work / "copy";
        fs::remove_all(to);
        fs::create_directories(to);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= rows; ++i) {
            const std::string name = std::to_string(i) + ".jpg";
            std::ifstream in(photos / name, std::ios::binary);
            std::string bytes(photo_size, '\0');
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            bytes.resize(static_cast<std::size_t>(in.gcount()));
            vandrel::office::write_file_atomically(to / name, bytes);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // 1e9 is only a starting value, so the first round sets each best time.
    double plain = 1e9, pictures = 1e9, copied = 1e9;
    for (int round = 0; round < rounds; ++round) {
        plain = std::min(plain, batch(false));
        pictures = std::min(pictures, batch(true));
        copied = std::min(copied, copy());
    }
    // The last run with --pictures holds every row's own photo.
    std::uintmax_t written = 0;
    // The sum takes in every file in out, the template copy included.
    for (const auto& entry : fs::directory_iterator(out))
        written += entry.file_size();
    // Only the extra time that --pictures adds is weighed against the copy: plain 2.0 s, pictures
    // 3.2 s and copied 1.0 s give 1.2, within the target.
    const double ratio = (pictures - plain) / copied;
    std::printf("bench_pictures: %d rows, %zu KB JPEG each: plain batch %.3f s, with --pictures %.3f s, "
                "copying the JPEGs %.3f s; the pictures cost %.2f times the copy (target at most 1.5); "
                "documents %.1f MB\n",
                rows, photo_size / 1024, plain, pictures, copied, ratio, static_cast<double>(written) / 1e6);
    fs::remove_all(work);
    // The exit status tells whether the target was met, so a script can check it.
    return ratio <= 1.5 ? 0 : 1;
}
