// Hostile packages: parts that inflate far beyond any real document, millions of tiny elements,
// deep nesting, references outside the grid. Each must end with a clear message, in bounded time
// and memory. Every case runs in a child process, whose peak memory the parent reads back.

#include "batch/substitution.h"
#include "batch/table_reader.h"
#include "office/docx_document.h"
#include "office/failure.h"
#include "office/platform.h"
#include "test_docx_support.h"
#include "test_xlsx_support.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace vandrel::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long memory_scale = 3;
#else
constexpr long memory_scale = 1;
#endif

struct Outcome {
    std::string message;
    long peak_mib = 0;
    bool exited = false;
};

// This process's resident memory now, in MiB.
long resident_mib()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Runs body in a child process; body returns the message it ends with ("" for success). The
// peak counts only what the child added: a forked child starts with its parent's resident pages,
// which here include every case's input.
Outcome isolated(const std::function<std::string()>& body)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const long inherited_mib = resident_mib();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string message;
        try {
            message = body();
        } catch (const std::exception& e) {
            message = std::string("exception: ") + e.what();
        }
        const char* p = message.data();
        std::size_t left = message.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    Outcome out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.message.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    out.peak_mib = usage.ru_maxrss / 1024 - inherited_mib;
    return out;
}

// The entry of a part compressed with bzip2, which the zip writer does not offer; the checksum
// and size come from a deflated entry of the same content.
office::ZipEntry bzip2_entry(const std::string& name, const std::string& content)
{
    office::ZipEntry entry = package_entry(name, content, 1);
    entry.method = ZIP_CM_BZIP2;
    entry.data.resize(content.size() + content.size() / 100 + 600);
    auto size = static_cast<unsigned>(entry.data.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(entry.data.data(), &size, const_cast<char*>(content.data()),
                                       static_cast<unsigned>(content.size()), 1, 0, 0),
              BZ_OK);
    entry.data.resize(size);
    return entry;
}

// A part made of filler repeated between head and tail.
struct Repeated {
    std::string head;
    std::string filler;
    std::size_t count = 0;
    std::string tail;
};

// Writes parts to path with the part big_name made from big, deflated at level 1 or compressed
// with bzip2; the big content is dropped again before the case runs.
void write_with_big_part(const std::string& path, const Parts& parts, const std::string& big_name,
                         const Repeated& big, bool bzip2)
{
    std::string content;
    content.reserve(big.head.size() + big.filler.size() * big.count + big.tail.size());
    content += big.head;
    for (std::size_t i = 0; i < big.count; ++i)
        content += big.filler;
    content += big.tail;
    std::vector<office::ZipEntry> entries;
    for (const auto& [name, bytes] : parts) {
        if (name != big_name)
            entries.push_back(package_entry(name, bytes));
        else
            entries.push_back(bzip2 ? bzip2_entry(name, content) : package_entry(name, content, 1));
    }
    write_entries(path, entries);
}

const std::string sheet_ns{main_ns};

// The two cell formats of these workbooks, General and a date: style 2 is missing.
const std::string two_styles = std::string("<styleSheet xmlns=\"") + sheet_ns +
                               "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";

// A workbook whose one sheet "替换信息" is sheet_xml, with the shared strings strings (si
// elements).
Parts workbook_parts(const std::string& sheet_xml, const std::string& strings = "<si><t>甲</t></si>")
{
    const Package parts = workbook_package({{"替换信息", sheet_xml}}, strings, false, two_styles);
    return Parts(parts.begin(), parts.end());
}

std::string read_table(const std::string& path)
{
    FakeUi ui;
    try {
        read_table_for(ui, path, "替换信息");
        return "";
    } catch (const Failure& e) {
        return e.what();
    }
}

// Opens, fills, saves and reopens a template; "" when all of it works.
std::string fill_template(const std::string& path)
{
    FakeUi ui;
    try {
        office::DocxDocument doc = office::DocxDocument::open(path);
        replace_dict row;
        row.items().emplace_back("哦名称哦", "李四");
        check_and_change(ui, doc, row);
        const std::string out = path + ".out.docx";
        doc.save(out);
        office::DocxDocument::open(out);
        return "";
    } catch (const Failure& e) {
        return e.what();
    }
}

const std::string document_head = std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") +
                                  R"(<w:document xmlns:w=")" + word_ns + R"("><w:body>)";
const std::string document_tail = "<w:p><w:r><w:t>哦名称哦</w:t></w:r></w:p><w:sectPr/></w:body></w:document>";

std::string repeat(const std::string& unit, std::size_t n)
{
    std::string out;
    out.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += unit;
    return out;
}

struct Limits : ::testing::Test {
    TempDir dir;
};

// Whole packages that claim to be ordinary but inflate to hundreds of megabytes.
TEST_F(Limits, BombsAreRefusedBeforeTheyFillMemory)
{
    const std::size_t mib = std::size_t{1} << 20;
    struct Case {
        const char* name;
        bool workbook;
        std::string part;
        Repeated content;
        bool bzip2;
        const char* message;
    };
    std::vector<Case> cases = {
        {"document.xml of 70 MB", false, "word/document.xml", {document_head, " ", 70 * mib, document_tail}, false,
         "部件 word/document.xml 解压后过大（超过 64 MB），文件可能已损坏："},
        {"styles of 70 MB", true, "xl/styles.xml",
         {std::string("<styleSheet xmlns=\"") + sheet_ns + "\">", " ", 70 * mib, "</styleSheet>"}, false,
         "部件 xl/styles.xml 解压后过大（超过 64 MB），文件可能已损坏："},
        {"sheet of 600 MB of empty rows", true, "xl/worksheets/sheet1.xml",
         {std::string("<worksheet xmlns=\"") + sheet_ns + "\"><sheetData>", "<row/>", 100 * mib, "</sheetData></worksheet>"},
         false, "部件 xl/worksheets/sheet1.xml 解压后过大（超过 512 MB）"},
        {"sheet of 1 GB of rows", true, "xl/worksheets/sheet1.xml",
         {std::string("<worksheet xmlns=\"") + sheet_ns + "\"><sheetData>", "<row></row>", 100 * mib, "</sheetData></worksheet>"},
         false, "行数超过 1048576"},
        {"sheet of 600 MB of spaces", true, "xl/worksheets/sheet1.xml",
         {std::string("<worksheet xmlns=\"") + sheet_ns + "\"><sheetData>", "          ", 60 * mib, "</sheetData></worksheet>"},
         false, "部件 xl/worksheets/sheet1.xml 解压后过大（超过 512 MB）"},
    };
    // The reader is libzip, which may have been built without bzip2.
    if (zip_compression_method_supported(ZIP_CM_BZIP2, 0))
        cases.push_back({"bzip2 document.xml", false, "word/document.xml", {document_head, " ", 40 * mib, document_tail},
                         true, "部件 word/document.xml 解压后的大小远超压缩数据所能容纳的（压缩炸弹），文件可能已损坏："});

    for (auto& c : cases) {
        const std::string path = dir.file(std::string(c.name) + (c.workbook ? ".xlsx" : ".docx"));
        const Parts parts = c.workbook ? workbook_parts(worksheet("")) : minimal_docx(document_xml(""));
        write_with_big_part(path, parts, c.part, c.content, c.bzip2);
        EXPECT_LT(fs::file_size(office::u8path(path)), 8 * mib) << c.name;
        const Outcome out = isolated([&] { return c.workbook ? read_table(path) : fill_template(path); });
        EXPECT_TRUE(out.exited) << c.name;
        EXPECT_NE(out.message.find(c.message), std::string::npos) << c.name << ": " << out.message;
        EXPECT_NE(out.message.find(path), std::string::npos) << c.name << ": " << out.message;
        // A streamed part with no place to cut is held as text up to its 512 MiB limit, and the
        // growing buffer briefly exists twice; nothing may grow beyond that.
        EXPECT_LT(out.peak_mib, 1200 * memory_scale) << c.name;
    }
}

// Millions of elements that each cost a tree node, and elements nested a million deep.
TEST_F(Limits, ManyTinyAndDeeplyNestedElements)
{
    const std::size_t million = 1'000'000;
    struct Case {
        const char* name;
        bool workbook;
        Parts parts;
        const char* message;  // "" when the input is merely odd and must work
        long peak_mib;
    };
    const std::string deep_open = repeat("<w:customXml>", million);
    const std::string deep_close = repeat("</w:customXml>", million);
    const std::vector<Case> cases = {
        {"9 million empty elements", false,
         minimal_docx(document_head + repeat("<w:b/>", 9 * million) + document_tail),
         "部件 word/document.xml 的元素和属性过多（超过 800 万个），文件可能已损坏：", 700},
        {"9 million attributes", false,
         minimal_docx(document_head + "<w:p " + repeat("a=\"\" ", 9 * million) + "/>" + document_tail),
         "部件 word/document.xml 的元素和属性过多（超过 800 万个），文件可能已损坏：", 900},
        {"a million nested elements in the body", false,
         minimal_docx(document_head + deep_open + deep_close + document_tail), "的元素嵌套超过 2000 层", 900},
        {"a million nested elements in a table cell", false,
         minimal_docx(document_head + "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>哦名称哦</w:t></w:r></w:p>" +
                      deep_open + deep_close + "</w:tc></w:tr></w:tbl>" + document_tail),
         "的元素嵌套超过 2000 层", 900},
        {"nesting 1900 deep in a table cell", false,
         minimal_docx(document_head + "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>哦名称哦</w:t></w:r></w:p>" +
                      repeat("<w:customXml>", 1900) + repeat("</w:customXml>", 1900) + "</w:tc></w:tr></w:tbl>" + document_tail),
         "", 300},
        {"a million nested runs in an inline string", true,
         workbook_parts(worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + repeat("<r>", million) + "<t>x</t>" +
                                 repeat("</r>", million) + "</is></c></row>")),
         "", 900},
        {"a million nested elements in a shared string", true,
         workbook_parts(worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"),
                        "<si>" + repeat("<r>", million) + "<t>x</t>" + repeat("</r>", million) + "</si>"),
         "", 900},
        {"a million nested elements in a row", true,
         workbook_parts(worksheet("<row r=\"1\">" + repeat("<x>", million) + repeat("</x>", million) + "</row>")), "", 900},
        {"9 million empty shared strings", true,
         workbook_parts(worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"),
                        repeat("<si/>", 9 * million)),
         "", 900},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(std::string(c.name) + (c.workbook ? ".xlsx" : ".docx"));
        write_zip(path, c.parts, 1);
        const Outcome out = isolated([&] { return c.workbook ? read_table(path) : fill_template(path); });
        EXPECT_TRUE(out.exited) << c.name << ": " << out.message;
        if (*c.message) {
            EXPECT_NE(out.message.find(c.message), std::string::npos) << c.name << ": " << out.message;
            EXPECT_NE(out.message.find(path), std::string::npos) << c.name << ": " << out.message;
        } else {
            EXPECT_EQ(out.message, "") << c.name;
        }
        EXPECT_LT(out.peak_mib, c.peak_mib * memory_scale) << c.name;
    }
}

// References outside the largest grid, negative or absurdly long, and style indexes that the
// workbook does not have.
TEST_F(Limits, ReferencesOutsideTheGridAndMissingStyles)
{
    const struct {
        const char* rows;
        const char* message;  // "" when the sheet must read
    } cases[] = {
        {"<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "单元格引用“XFE1”无效"},
        {"<row r=\"1\"><c r=\"A1048577\"><v>1</v></c></row>", "单元格引用“A1048577”无效"},
        {"<row r=\"1\"><c r=\"A-1\"><v>1</v></c></row>", "单元格引用“A-1”无效"},
        {"<row r=\"1\"><c r=\"-A1\"><v>1</v></c></row>", "单元格引用“-A1”无效"},
        {"<row r=\"1\"><c r=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1\"><v>1</v></c></row>", "单元格引用“AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1”无效"},
        {"<row r=\"1\"><c r=\"A99999999999999999999999999\"><v>1</v></c></row>", "单元格引用“A99999999999999999999999999”无效"},
        {"<row r=\"-1\"><c><v>1</v></c></row>", "行号“-1”无效"},
        {"<row r=\"1048577\"><c><v>1</v></c></row>", "行号“1048577”无效"},
        {"<row r=\"18446744073709551617\"><c><v>1</v></c></row>", "行号“18446744073709551617”无效"},
        {"<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row>",
         "的表格太大：有值的单元格一直延伸到 XFD1048576"},
        {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>", "引用了不存在的共享字符串（第 1 条，共享字符串表只有 1 条）"},
        {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>", "的共享字符串编号“-1”无效"},
        {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99999999999999999999999</v></c></row>", "的共享字符串编号“99999999999999999999999”无效"},
        // A number whose style the workbook does not have could be a date or not; a text cell
        // never looks at its style, and style 0 is the default even without a style sheet.
        {"<row r=\"1\"><c r=\"A1\" s=\"2\"><v>45000</v></c></row>", "的单元格 A1 使用的单元格格式（第 2 种）在工作簿的样式表中不存在（共 2 种）"},
        {"<row r=\"1\"><c r=\"A1\" s=\"-1\"><v>45000</v></c></row>", "的单元格 A1 的格式编号“-1”无效"},
        {"<row r=\"1\"><c r=\"A1\" s=\"99999999999999999999999\"><v>45000</v></c></row>", "的格式编号“99999999999999999999999”无效"},
        {"<row r=\"1\"><c r=\"A1\" s=\"7\" t=\"inlineStr\"><is><t>文字</t></is></c></row>", ""},
        {"<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45000</v></c><c r=\"B1\" s=\"0\"><v>1</v></c></row>", ""},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("refs.xlsx");
        write_zip(path, workbook_parts(worksheet(c.rows)));
        const std::string message = read_table(path);
        if (*c.message) {
            EXPECT_NE(message.find(c.message), std::string::npos) << c.rows << "\n" << message;
            EXPECT_NE(message.find(path), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "") << c.rows;
        }
    }
}

} // namespace
} // namespace vandrel::test
