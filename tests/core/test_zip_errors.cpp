/*
 * Checks the Chinese texts given for libzip error codes, and how damaged parts are reported. Each
 * code libzip describes must have a distinct text with no ASCII letters apart from "zip", and the
 * first unknown code must read unlike any of them. write_damaged builds a package entry by entry,
 * so that one part's checksum or compressed bytes can be spoiled before writing. Opening such a
 * package as a document or as a workbook must then give one message that names the part, the path
 * and the reason.
 */
#include "office/docx_document.h"
#include "office/failure.h"
#include "office/xlsx_workbook.h"
#include "office/zip_errors.h"
#include "test_temp_dir.h"
#include "tests/support/package_builder.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <regex>
#include <set>
#include <string>

namespace {

using namespace vandrel;
using office::zip_error_text;

// Whether text holds no ASCII words but the format's own name.
bool plain_chinese(std::string_view text)
{
    // Only lowercase "zip" is removed, and every occurrence of it, so "ZIP" or any other word
    // still counts as Latin letters.
    return std::regex_replace(std::string(text), std::regex("zip"), "").find_first_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

// Returns the message of the Failure that action throws, or "(no failure)" when none is thrown.
std::string failure_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Failure& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(ZipErrors, EveryCodeTheLibraryKnowsHasItsOwnChineseText)
{
    std::set<std::string_view> seen;
    int code = 0;
    // Codes are walked upward from 0 until libzip's own text starts with "Unknown error"; each
    // zip_error_t is finished after use.
    for (;; ++code) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string english = zip_error_strerror(&error);
        zip_error_fini(&error);
        if (english.starts_with("Unknown error"))
            break;
        const std::string_view text = zip_error_text(code);
        EXPECT_TRUE(plain_chinese(text)) << code << " " << text;
        EXPECT_TRUE(seen.insert(text).second) << code << " " << text << " is another code's text too";
    }
    // Every code that zip.h names, up to its highest.
    EXPECT_GT(code, ZIP_ER_CANCELLED);
    // Once the loop ends, code is the first code libzip does not know, and its text must differ
    // from every known code's text.
    EXPECT_EQ(seen.count(zip_error_text(code)), 0u) << "an unknown code reads like a known one";
}

// A package whose main part is damaged in the way given.
void write_damaged(const std::string& path, const test::Parts& parts, const std::string& damaged,
                   const std::function<void(office::ZipEntry&)>& damage)
{
    // Entries are built in the order of parts, and only the entry whose name equals damaged is
    // passed to damage before all are written.
    std::vector<office::ZipEntry> entries;
    for (const auto& [name, content] : parts) {
        entries.push_back(test::package_entry(name, content));
        if (name == damaged)
            damage(entries.back());
    }
    test::write_entries(path, entries);
}

TEST(ZipErrors, DamagedPartsOfDocumentsAndWorkbooksAreDescribedInChinese)
{
    const std::string body = std::string("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                                         "2006/main\"><w:body><w:p/></w:body></w:document>") +
                             std::string(3000, ' ');
    const test::Parts document = {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", body}};
    const test::Parts workbook = {{"[Content_Types].xml", "<Types/>"},
                                  {"xl/workbook.xml", "<workbook><sheets/></workbook>" + std::string(3000, ' ')}};
    // Flipping the lowest bit makes the CRC disagree with the data while the data stays valid
    // deflate, so only the checksum check can fail.
    const auto wrong_checksum = [](office::ZipEntry& e) { e.crc ^= 1; };
    // Bits no deflate stream may start with: a block of the reserved type 3.
    const auto not_deflate = [](office::ZipEntry& e) { e.data.assign(e.data.size(), '\xff'); };
    const struct {
        std::string name;
        bool is_document;
        std::function<void(office::ZipEntry&)> damage;
        std::string reason;
    } cases[] = {
        {"校验.docx", true, wrong_checksum, "校验和不符"},
        {"压缩.docx", true, not_deflate, "压缩数据无法解压"},
        {"校验.xlsx", false, wrong_checksum, "校验和不符"},
        {"压缩.xlsx", false, not_deflate, "压缩数据无法解压"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        const std::string part = c.is_document ? "word/document.xml" : "xl/workbook.xml";
        write_damaged(path, c.is_document ? document : workbook, part, c.damage);
        // The failure comes from opening: both DocxDocument::open and the Workbook constructor
        // read the main part, and neither result is kept.
        const std::string message = failure_of([&] {
            if (c.is_document)
                office::DocxDocument::open(path);
            else
                office::Workbook{path};
        });
        // Documents and workbooks share one layout for a damaged part: the part, then the path,
        // then the reason in full-width parentheses.
        EXPECT_EQ(message, "部件 " + part + " 已损坏：" + path + "（" + c.reason + "）");
    }
}

} // namespace
