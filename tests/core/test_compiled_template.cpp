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

// Every combination of the options that change substitution.
std::vector<Options> every_option_set()
{
    std::vector<Options> out;
    for (const bool join : {false, true})
        for (const bool all : {false, true}) {
            Options options;
            options.join_split_keys = join;
            options.all_parts = all;
            out.push_back(options);
        }
    return out;
}

std::string describe(const Options& options)
{
    return std::string(options.join_split_keys ? "join" : "") + (options.all_parts ? " all" : "");
}

// Keys that Word split: across runs alike but for revision ids, spelling marks and bookmarks,
// across runs formatted differently, and beside runs that hold a picture.
std::string split_body()
{
    const std::string fonts = "<w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr>";
    return "<w:p><w:r w:rsidR=\"1\">" + fonts + "<w:t>尊敬的哦名</w:t></w:r><w:proofErr w:type=\"spellStart\"/>"
           "<w:bookmarkStart w:id=\"0\" w:name=\"a\"/><w:r w:rsidR=\"2\">" + fonts +
           "<w:t>称哦</w:t></w:r><w:bookmarkEnd w:id=\"0\"/><w:proofErr w:type=\"spellEnd\"/>"
           "<w:r>" + fonts + "<w:t>，金额哦金</w:t></w:r> <w:r>" + fonts + "<w:t>额哦</w:t><w:tab/></w:r></w:p>" +
           paragraph({{"", "哦备"}, {"<w:b/>", "注哦"}}) +
           "<w:p><w:r><w:t>哦备</w:t></w:r><w:r><w:t>注哦</w:t><w:drawing/></w:r><w:r><w:t>哦名称哦</w:t></w:r></w:p>";
}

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
    const std::string split = dir.file("拆开.docx");
    write_docx(split, split_body());
    const std::string parts = dir.file("各部分.docx");
    write_zip(parts, rich_parts());
    const std::vector<std::string> templates = {code_made, split, parts, copy_fixture(dir, "writer-template.docx"),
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
    for (const Options& options : every_option_set()) {
        for (const std::string& path : templates) {
            office::DocxDocument document = office::DocxDocument::open(path);
            if (options.all_parts) {
                ASSERT_TRUE(document.load_text_parts().empty()) << path;
            }
            const std::string what = path + " " + describe(options);
            for (const replace_dict& row : rows) {
                const CompiledTemplate compiled(document, row, options);
                ASSERT_TRUE(compiled.fits(row)) << what;
                EXPECT_TRUE(compiled.renders_as_text()) << what;
                RecordingUi fast, plain;
                RenderedParts rendered;
                compiled.render(fast, row, rendered);
                office::DocxDocument copy = document.clone();
                check_and_change(plain, copy, row, options);
                EXPECT_EQ(rendered.main, copy.document_xml()) << what;
                if (path == split && row.find("哦名称哦") && *row.find("哦名称哦") == "李四") {
                    EXPECT_EQ(rendered.main.find("尊敬的李四") != std::string::npos, options.join_split_keys) << what;
                }
                const std::vector<std::pair<std::string, std::string>>& others = rendered.others;
                std::vector<std::pair<std::string, std::string>> changed;
                for (const std::string& name : copy.changed_parts())
                    changed.emplace_back(name, copy.part_xml(name));
                EXPECT_EQ(others, changed) << what;
                if (path == parts && options.all_parts && row.find("哦名称哦")) {
                    EXPECT_FALSE(others.empty()) << what;
                }
                EXPECT_EQ(fast.pane, plain.pane) << what;
                EXPECT_EQ(fast.diagnostics, plain.diagnostics) << what;
                // Rendering leaves the template as it was: the next row starts from it unchanged.
                RenderedParts again;
                RecordingUi ignored;
                compiled.render(ignored, row, again);
                EXPECT_EQ(again.main, rendered.main);
            }
        }
    }
}

TEST(CompiledTemplate, UnitsInsideAKeyedRunOrCellAreGoneWithItAndGiveNoLines)
{
    TempDir dir;
    const std::string path = dir.file("模板.docx");
    const std::string nested = "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" + paragraph("内层哦金额哦") +
                               "</w:tc></w:tr></w:tbl>";
    write_docx(path, "<w:p>" + text_box_run(paragraph("框内哦金额哦")).insert(5, "<w:t>哦名称哦</w:t>") + "</w:p>" +
                         "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" + paragraph("外层哦名称哦") + nested +
                         "<w:p/></w:tc><w:tc>" + paragraph("无键") + nested + "<w:p/></w:tc></w:tr></w:tbl>");
    office::DocxDocument document = office::DocxDocument::open(path);
    Options options;
    options.all_parts = true;
    const replace_dict row = row_of({{"哦名称哦", "李四"}, {"哦金额哦", "3000"}});
    const CompiledTemplate compiled(document, row, options);
    ASSERT_TRUE(compiled.fits(row));
    RecordingUi fast, plain;
    RenderedParts rendered;
    compiled.render(fast, row, rendered);
    office::DocxDocument copy = document.clone();
    check_and_change(plain, copy, row, options);
    EXPECT_EQ(rendered.main, copy.document_xml());
    EXPECT_EQ(fast.pane, plain.pane);
    EXPECT_EQ(fast.diagnostics, plain.diagnostics);
    // The text box went with its run, the first nested table with its cell; the second stays.
    EXPECT_EQ(rendered.main.find("txbxContent"), std::string::npos);
    EXPECT_EQ(count(rendered.main, "内层"), 1u);
    EXPECT_EQ(plain.diagnostics, (std::vector<std::string>{"#已完成第1段替换:哦名称哦----->李四",
                                                           "//****//已完成第1表格内替换:哦名称哦----->李四",
                                                           "//****//已完成正文其他位置第2表格内替换:哦金额哦----->3000"}));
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
