// A row rendered around the template's keyed runs and cells is exactly check_and_change on a
// fresh copy: the same main part, pane lines and diagnostics.

#include "batch/compiled_template.h"
#include "batch/substitution.h"
#include "office/docx_document.h"
#include "test_docx_support.h"
#include "test_rich_template.h"

#include <gtest/gtest.h>

namespace vandrel::test {
namespace {

replace_dict row_of(const std::vector<std::pair<std::string, std::string>>& items)
{
    replace_dict row;
    for (const auto& [key, value] : items)
        row.set(key, value);
    return row;
}

TEST(CompiledTemplate, GivesWhatCheckAndChangeGivesOnAFreshCopy)
{
    TempDir dir;
    const std::string code_made = dir.file("模板.docx");
    write_docx(code_made, rich_body());
    const std::vector<std::string> templates = {code_made, copy_fixture(dir, "writer-template.docx"),
                                                copy_fixture(dir, "python-docx-template.docx")};
    const std::vector<replace_dict> rows = {
        row_of({{"哦名称哦", "李四"}, {"哦金额哦", "3000"}, {"哦备注哦", "无"}}),
        // A value holding a later key is replaced again; one holding an earlier key is not;
        // a merged cell met again applies the row again.
        row_of({{"哦名称哦", "名哦金额哦"}, {"哦金额哦", "额哦名称哦哦金额哦"}, {"哦备注哦", "注哦备注哦"}}),
        // Tabs, line feeds and carriage returns in values; values equal to their keys.
        row_of({{"哦名称哦", "甲\t乙\n丙\r丁"}, {"哦金额哦", "哦金额哦"}, {"哦备注哦", " 前后空格 "}}),
        // What XML escapes, and text that looks like markup.
        row_of({{"哦名称哦", "A&B <c> \"d\" 'e' ]]> &amp;"}, {"哦金额哦", "<w:t>x</w:t>"}, {"哦备注哦", ""}}),
        // The empty key rewrites every run and cell.
        row_of({{"哦名称哦", "王五"}, {"", "·"}, {"哦金额哦", ""}}),
        row_of({{"没有的键", "x"}}),
    };
    for (const std::string& path : templates) {
        const office::DocxDocument document = office::DocxDocument::open(path);
        for (const replace_dict& row : rows) {
            const CompiledTemplate compiled(document, row);
            ASSERT_TRUE(compiled.fits(row)) << path;
            EXPECT_TRUE(compiled.renders_as_text()) << path;
            RecordingUi fast, plain;
            std::string xml;
            compiled.render(fast, row, xml);
            office::DocxDocument copy = document.clone();
            check_and_change(plain, copy, row);
            EXPECT_EQ(xml, copy.document_xml()) << path;
            EXPECT_EQ(fast.pane, plain.pane) << path;
            EXPECT_EQ(fast.diagnostics, plain.diagnostics) << path;
            // Rendering leaves the template as it was: the next row starts from it unchanged.
            std::string again;
            RecordingUi ignored;
            compiled.render(ignored, row, again);
            EXPECT_EQ(again, xml);
        }
    }
}

TEST(CompiledTemplate, FitsOnlyTheKeysItWasMadeFor)
{
    TempDir dir;
    write_docx(dir.file("模板.docx"), paragraph("哦名称哦"));
    const office::DocxDocument document = office::DocxDocument::open(dir.file("模板.docx"));
    const CompiledTemplate compiled(document, row_of({{"哦名称哦", "a"}, {"哦金额哦", "b"}}));
    EXPECT_TRUE(compiled.fits(row_of({{"哦名称哦", "c"}, {"哦金额哦", "d"}})));
    EXPECT_FALSE(compiled.fits(row_of({{"哦金额哦", "d"}, {"哦名称哦", "c"}})));
    EXPECT_FALSE(compiled.fits(row_of({{"哦名称哦", "c"}})));
}

} // namespace
} // namespace vandrel::test
