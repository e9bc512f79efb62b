/*
 * Checks the Chinese texts given for pugixml parse statuses and how they reach users. Every status
 * the parser describes must have a text of its own with no Latin letters apart from "CDATA". A
 * Word document and a workbook broken in the same way must give the same reason and byte offset,
 * each wrapped in its own message layout.
 */
#include "office/docx_document.h"
#include "office/failure.h"
#include "office/xlsx_workbook.h"
#include "office/xml_errors.h"
#include "test_temp_dir.h"
#include "tests/support/package_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using namespace vandrel;
using office::xml_error_text;

// Runs action and returns the message of the Failure it throws, or "(no failure)" if it returns
// normally; exceptions of any other type pass through to the test.
std::string failure_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Failure& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(XmlErrors, EveryStatusTheParserKnowsHasItsOwnChineseText)
{
    std::set<std::string_view> seen;
    int status = 0;
    // Statuses are walked upward from 0 until pugixml describes one as "Unknown error", so every
    // status the linked library knows is checked without a list kept here.
    for (;; ++status) {
        pugi::xml_parse_result result;
        result.status = static_cast<pugi::xml_parse_status>(status);
        if (std::string_view(result.description()) == "Unknown error")
            break;
        const std::string_view text = xml_error_text(result.status);
        // CDATA is the name the format gives that kind of section.
        std::string letters(text);
        // Only the first "CDATA" is removed, so a text naming it twice would still fail the letter
        // check.
        if (const auto at = letters.find("CDATA"); at != std::string::npos)
            letters.erase(at, 5);
        EXPECT_EQ(letters.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos)
            << result.description() << ": " << text;
        EXPECT_TRUE(seen.insert(text).second) << result.description() << ": " << text << " is another status's text too";
    }
    // The loop must get past status_no_document_element, so an early stop cannot pass as a full
    // check.
    EXPECT_GT(status, static_cast<int>(pugi::status_no_document_element));
}

TEST(XmlErrors, DocumentsAndWorkbooksGiveTheSameReason)
{
    // An element closed by another element's end tag.
    const std::string document = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                 "<w:body><w:p></w:body></w:document>";
    const std::string workbook = "<workbook><sheets><sheet></sheets></workbook>";
    pugi::xml_document probe;
    // The expected offset comes from pugixml parsing the same text, so the messages are checked
    // against the parser's own count.
    const auto offset = [&](const std::string& xml) {
        return std::to_string(probe.load_string(xml.c_str()).offset);
    };
    test::TempDir dir;
    const std::string docx = dir.file("坏.docx");
    test::write_package(docx, test::Parts{{"word/document.xml", document}});
    const std::string xlsx = dir.file("坏.xlsx");
    test::write_package(xlsx, test::Parts{{"xl/workbook.xml", workbook}});

    // For the document the path comes first and the offset sits inside the parenthesis, after "第".
    EXPECT_EQ(failure_of([&] { office::DocxDocument::open(docx); }),
              "Word 文档已损坏：" + docx + "（word/document.xml 不是有效的 XML，第 " + offset(document) +
                  " 字节处：开始标记与结束标记不配对）");
    // For the workbook the reason comes before the offset, and the path comes last, after the
    // colon.
    EXPECT_EQ(failure_of([&] { office::Workbook{xlsx}; }),
              "工作簿的部件 xl/workbook.xml 已损坏（XML 格式错误：开始标记与结束标记不配对，在第 " + offset(workbook) +
                  " 字节处）：" + xlsx);
}

} // namespace
