// Replays the inputs the fuzzers once failed on (tests/data/fuzz-regressions/<target>/), and the
// fixtures, through the fuzz target bodies: each must now pass its checks.

#include "fuzz/targets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using Body = void (*)(const std::uint8_t*, std::size_t);

// Feeds the whole contents of each regular file in folder to body, skipping README.md and, when
// extension is non-empty, files of other extensions; returns the count fed, or 0 when folder is
// not a directory.
std::size_t replay(const fs::path& folder, Body body, const std::string& extension = "")
{
    std::size_t n = 0;
    if (!fs::is_directory(folder))
        return n;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md")
            continue;
        if (!extension.empty() && entry.path().extension() != extension)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Tags any failure raised inside body with this file's path, so the failing input can be
        // found.
        SCOPED_TRACE(entry.path().string());
        body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++n;
    }
    return n;
}

TEST(FuzzRegressions, EveryKeptInputPasses)
{
    const fs::path root = fs::path(VANDREL_TEST_DATA) / "fuzz-regressions";
    const struct {
        const char* name;
        Body body;
    } targets[] = {
        {"workbook", vandrel::fuzz::workbook},
        {"document", vandrel::fuzz::document},
        {"dates", vandrel::fuzz::dates},
        {"output_name", vandrel::fuzz::output_name},
    };
    // Only prints each target's count; a missing target folder shows 0 and does not fail the test.
    for (const auto& t : targets)
        std::cout << "[          ] " << t.name << ": " << replay(root / t.name, t.body) << " inputs\n";
}

TEST(FuzzRegressions, FixturesPassTheTargetChecks)
{
    // A count above zero shows at least one fixture of each kind was replayed, so the check is not
    // vacuous.
    EXPECT_GT(replay(VANDREL_TEST_DATA, vandrel::fuzz::workbook, ".xlsx"), 0u);
    EXPECT_GT(replay(VANDREL_TEST_DATA, vandrel::fuzz::document, ".docx"), 0u);
}

} // namespace
