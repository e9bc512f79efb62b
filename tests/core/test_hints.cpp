// The "提示：" lines of a batch about keys that are not replaced: small templates through the
// batch, each against the lines it must give before the first document and again at the end.

#include "batch/batch.h"
#include "batch/hints.h"
#include "batch/run_command.h"
#include "office/docx_document.h"
#include "test_docx_support.h"
#include "test_rich_template.h"
#include "tests/support/picture_templates.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <functional>

namespace {

using namespace vandrel::test;
using vandrel::office::DocxDocument;

// The line every batch pane ends with; the tests check it as the last line, and they read the
// second block of hints from just before it.
const std::string done_line = "------------程序运行完成---------------";
// The reason shared by every place outside the body paragraphs and body tables; `reached` builds
// on it, and the footnote-and-comment case uses it alone because the all-parts option reaches only
// the footnotes.
const std::string outside = "不会被替换：只有正文段落和正文表格中的关键字会被替换";
// The reason given when a key's characters sit in runs with different formatting; with
// join_split_keys on, `format_joined` replaces it.
const std::string format_split = "不会被替换：它的字符分在了格式不同的几段文字里（字体、颜色或语言不同），"
                                 "请把整个关键字设成同一格式（见说明文档注意第8条）";
// The reason given when a key is split into runs that differ only in editing marks; the hint adds
// join_advice only where joining runs would then find the key.
const std::string editing_split = "不会被替换：Word 在编辑时把它的字符分成了几段（不是因为格式不同），"
                                  "请删掉这个关键字后一次输入完整（或以纯文本粘贴进来）";
// The ways out that the options give, as a hint adds them.
const std::string join_advice = "；也可在菜单“选项”中打开“识别被拆开的字段”（vandrel-batch：--join-split-keys）";
const std::string all_parts_advice = "可在菜单“选项”中打开“同时替换页眉页脚、文本框等”（vandrel-batch：--all-parts）";
// The full tail of a hint for a place the all-parts option would reach: the outside reason, a
// separator, then the advice. For example, "提示：页眉中的“哦甲哦”" + reached is the header case's line.
const std::string reached = outside + "；" + all_parts_advice;

// Wraps inner in an XML declaration and a w:root element that declares the Word namespace, so one
// helper builds header, footer, footnotes and comments parts.
std::string part_xml(const std::string& root, const std::string& inner)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>") + "<w:" + root +
           " xmlns:w=\"" + word_ns + "\">" + inner + "</w:" + root + ">";
}

// Builds a relationships part whose Type is the officeDocument relationship base plus the given
// short type, in the order given.
std::string relationships(const std::vector<std::pair<std::string, std::string>>& type_and_target)
{
    std::string out = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    // Pre-incremented below, so ids start at rId1; two entries give rId1 and rId2.
    std::size_t id = 0;
    for (const auto& [type, target] : type_and_target)
        out += "<Relationship Id=\"rId" + std::to_string(++id) +
               "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type +
               "\" Target=\"" + target + "\"/>";
    return out + "</Relationships>";
}

// A table of one row and one cell with a single grid column; the nested-table case adds its own
// "<w:p/>" after the inner table, so the outer cell still ends with a paragraph.
std::string table(const std::string& cell_xml)
{
    return "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" + cell_xml + "</w:tc></w:tr></w:tbl>";
}

// The "提示：" lines of the pane, without their "#".
std::vector<std::string> hint_lines(const RecordingUi& ui)
{
    // Keeps pane order, so the two rounds of the same hints both stay and can be compared with the
    // doubled list.
    std::vector<std::string> out;
    for (const std::string& line : ui.lines())
        if (line.starts_with("提示："))
            out.push_back(line);
    return out;
}

// Each case builds a template from a body plus extra parts and a workbook with one data row, then
// runs the batch. The case's hints must open the pane, appear again just before the completion
// line, and appear nowhere else.
TEST(TemplateHints, EachPlaceAKeyIsNotReplacedIsNamedBeforeTheFirstDocumentAndAtTheEnd)
{
    const std::string a = "哦甲哦";
    // The same properties as the second run's, so the two pieces of the key differ only in
    // revision ids, proofing marks and bookmarks; this makes it an editing split rather than a
    // format split.
    const std::string same_properties = "<w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr>";
    const struct {
        std::string name;
        std::string body;
        // Parts beside the main part.
        Parts parts;
        // Header columns added after the name column; an empty string makes a blank header cell,
        // which the last case shows is not named among the missing keys.
        std::vector<std::string> keys;
        // The expected hint lines in order; an empty list means every key is replaced in the body,
        // as in the first case.
        std::vector<std::string> hints;
    } cases[] = {
        {"replaced in a run and a cell", paragraph("前哦甲哦后") + table(paragraph("哦乙哦")), {}, {a, "哦乙哦"}, {}},
        {"header, found through the relationships",
         paragraph(a),
         {{"word/_rels/document.xml.rels", relationships({{"header", "header1.xml"}})},
          {"word/header1.xml", part_xml("hdr", paragraph("页眉" + a))}},
         {a},
         {"提示：页眉中的“哦甲哦”" + reached}},
        {"footer, found by its name without relationships",
         paragraph("正文"),
         {{"word/footer2.xml", part_xml("ftr", paragraph({{"", "哦甲"}, {"<w:b/>", "哦"}}))}},
         {a},
         {"提示：页脚中的“哦甲哦”" + reached}},
        {"footnote and comment, one line for the key",
         paragraph(a),
         {{"word/_rels/document.xml.rels",
           relationships({{"footnotes", "footnotes.xml"}, {"comments", "/word/comments.xml"}})},
          {"word/footnotes.xml", part_xml("footnotes", "<w:footnote w:id=\"1\">" + paragraph(a) + "</w:footnote>")},
          {"word/comments.xml", part_xml("comments", "<w:comment w:id=\"0\">" + paragraph(a) + "</w:comment>")}},
         {a},
         {"提示：脚注、批注中的“哦甲哦”" + outside + "；要替换脚注中的，" + all_parts_advice}},
        {"text box",
         "<w:p><w:r><w:t>前</w:t></w:r><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:textbox>"
         "<w:txbxContent>" + paragraph(a) + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>",
         {},
         {a},
         {"提示：文本框中的“哦甲哦”" + reached}},
        {"nested table", table(paragraph("外层") + table(paragraph(a)) + "<w:p/>"), {}, {a},
         {"提示：嵌套表格中的“哦甲哦”" + reached}},
        {"hyperlink and content control",
         "<w:p><w:hyperlink r:id=\"rId9\"><w:r><w:t>哦甲哦</w:t></w:r></w:hyperlink></w:p>"
         "<w:p><w:sdt><w:sdtContent><w:r><w:t>哦乙哦</w:t></w:r></w:sdtContent></w:sdt></w:p>",
         {},
         {a, "哦乙哦"},
         {"提示：超链接中的“哦甲哦”" + reached, "提示：内容控件中的“哦乙哦”" + reached}},
        {"split while Word edited it",
         "<w:p><w:r w:rsidR=\"00A1\">" + same_properties + "<w:t>哦甲</w:t></w:r><w:proofErr w:type=\"spellStart\"/>"
         "<w:bookmarkStart w:id=\"0\" w:name=\"b\"/><w:bookmarkEnd w:id=\"0\"/><w:r w:rsidR=\"00B2\" w:rsidRPr=\"00B2\">"
         "<w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:t>哦</w:t></w:r><w:proofErr w:type=\"spellEnd\"/></w:p>",
         {},
         {a},
         {"提示：第 1 段中的“哦甲哦”" + editing_split + join_advice}},
        {"split over formats: bold, then language",
         paragraph({{"", "无"}}) + paragraph({{"", "合同："}, {"<w:b/>", "哦甲"}, {"", "哦"}}) +
             paragraph({{"", "哦"}, {"<w:lang w:val=\"en-US\"/>", "甲哦"}}),
         {},
         {a},
         {"提示：第 2 段中的“哦甲哦”" + format_split, "提示：第 3 段中的“哦甲哦”" + format_split}},
        {"keys the template does not hold, the name column aside",
         paragraph(a),
         {},
         {a, "哦年龄哦", "", "哦地址哦"},
         {"提示：模板中没有这些关键字，它们所在的列不会被用到（是否写错了？）：“哦年龄哦”、“哦地址哦”"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The case's extra parts go after the ones the minimal package already holds.
        Parts parts = minimal_docx(document_xml(c.body));
        parts.insert(parts.end(), c.parts.begin(), c.parts.end());
        write_zip(dir.file("模板.docx"), parts);
        // The name column comes first; no template holds "哦名称哦", yet the last case's hint lists
        // only the other missing keys, so the name column is left out of that check.
        std::vector<std::string> header = {"哦名称哦"};
        header.insert(header.end(), c.keys.begin(), c.keys.end());
        // Each value is "值" except the name, so the single row yields one document named from "甲".
        std::vector<std::string> values(header.size(), "值");
        values[0] = "甲";
        RecordingUi ui;
        ui.word = dir.file("模板.docx");
        ui.excel = dir.file("数据.xlsx");
        write_workbook(ui.excel, {header, values});
        // ASSERT stops this test at the first failing case and prints the case name and the whole
        // pane.
        ASSERT_TRUE(vandrel::run_command(ui, [&] { start_batch(ui, 1); })) << c.name << "\n" << ui.pane;

        // The hints are expected exactly twice; two hints h1, h2 give h1, h2, h1, h2.
        std::vector<std::string> twice = c.hints;
        twice.insert(twice.end(), c.hints.begin(), c.hints.end());
        EXPECT_EQ(hint_lines(ui), twice) << c.name;
        const std::vector<std::string> lines = ui.lines();
        // First the hints, then the document; the hints again just before the completion line.
        const std::vector<std::string> head(lines.begin(), lines.begin() + static_cast<long>(c.hints.size()));
        // The hints.size() lines just before the last one; with 2 hints and 10 lines, these are
        // indices 7 and 8.
        const std::vector<std::string> tail(lines.end() - static_cast<long>(c.hints.size()) - 1, lines.end() - 1);
        EXPECT_EQ(head, c.hints) << c.name;
        EXPECT_EQ(tail, c.hints) << c.name;
        EXPECT_EQ(lines.back(), done_line) << c.name;
    }
}

// Calls template_hints directly on the opened template with the single key, once with default
// options and once with join_split_keys on. An empty `on` list means joining runs finds the key,
// so nothing is named.
TEST(TemplateHints, SplitKeysSayWhetherJoiningRunsFindsThem)
{
    const std::string fonts = "<w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr>";
    // Every case puts the key in the first paragraph, so all expected lines start the same way.
    const std::string head = "提示：第 1 段中的“哦甲哦”";
    // The reason given with joining on when the pieces still differ in format.
    const std::string format_joined = "不会被替换：打开了“识别被拆开的字段”，但它的字符分在了格式不同的几段文字里"
                                      "（字体、颜色或语言不同），不能合在一起；请在 Word 中把整个关键字设成同一格式";
    // The reason given with joining on when a non-text element, such as the w:drawing in the
    // picture case, sits among the pieces.
    const std::string content_joined = "不会被替换：它的字符之间夹着图片、域、分页符或其他不是文字的内容，不能合在一起；"
                                       "请删掉这个关键字后一次输入完整（或以纯文本粘贴进来）";
    // In the picture case, the off line lacks join_advice because joining would not help. In the
    // last case the key occurs twice, once split plainly and once across an italic run; with
    // joining off, one format_split line is expected, and with it on, none.
    const struct {
        std::string name;
        std::string body;
        // The hints with the option off, and on.
        std::vector<std::string> off, on;
    } cases[] = {
        {"alike but for revision ids: joined",
         "<w:p><w:r w:rsidR=\"1\">" + fonts + "<w:t>哦甲</w:t></w:r><w:proofErr w:type=\"gramStart\"/><w:r w:rsidR=\"2\">" +
             fonts + "<w:t>哦</w:t></w:r></w:p>",
         {head + editing_split + join_advice}, {}},
        {"formatted differently",
         paragraph({{"", "哦甲"}, {"<w:b/>", "哦"}}), {head + format_split}, {head + format_joined}},
        {"alike, but a piece holds a picture",
         "<w:p><w:r><w:t>哦甲</w:t></w:r><w:r><w:t>哦</w:t><w:drawing/></w:r></w:p>", {head + editing_split},
         {head + content_joined}},
        {"one place formatted differently, one only split while editing",
         "<w:p><w:r><w:t>哦甲</w:t></w:r><w:r><w:t>哦，哦</w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:t>甲哦</w:t></w:r></w:p>",
         {head + format_split}, {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_docx(dir.file("模板.docx"), c.body);
        const DocxDocument document = DocxDocument::open(dir.file("模板.docx"));
        // The value is empty; only the key matters to the hints.
        vandrel::replace_dict header;
        header.set("哦甲哦", "");
        vandrel::Options options;
        // Default Options leave joining off; the `off` column is checked against them.
        EXPECT_EQ(vandrel::template_hints(document, header, options), c.off) << c.name;
        options.join_split_keys = true;
        EXPECT_EQ(vandrel::template_hints(document, header, options), c.on) << c.name;
    }
}

TEST(TemplateHints, WithAllPartsOnlyThePlacesStillNotReachedAreNamed)
{
    TempDir dir;
    // Builds the template from the shared rich test parts; the three keys below sit in the places
    // the expected lines name.
    write_zip(dir.file("模板.docx"), rich_parts());
    const DocxDocument document = DocxDocument::open(dir.file("模板.docx"));
    vandrel::replace_dict header;
    for (const char* key : {"哦名称哦", "哦金额哦", "哦备注哦"})
        header.set(key, "");
    // The reason for places that no option reaches, such as fields, revision marks and comments.
    const std::string never = "不会被替换：批注、域、修订标记和其他特殊标记中的关键字不会被替换，"
                              "打开“同时替换页眉页脚、文本框等”时也一样";
    // With all_parts off, the expected lines are the same whether or not combined is set. The
    // first line names footnotes among the places that all_parts reaches but not comments; the
    // other two keys are only in places it reaches, so they use `reached`.
    const std::vector<std::string> body_only = {
        "提示：超链接、域、修订标记、文本框、页眉、页脚、脚注、批注中的“哦名称哦”" + outside +
            "；要替换超链接、文本框、页眉、页脚、脚注中的，" + all_parts_advice,
        "提示：内容控件、嵌套表格、页眉、尾注中的“哦金额哦”" + reached, "提示：内容控件、页眉中的“哦备注哦”" + reached};
    // With all_parts on, the footer's editing split still needs joining; with joining also on,
    // only the places no option reaches remain.
    const struct {
        bool join, all, combined;
        std::vector<std::string> hints;
    } cases[] = {
        {false, false, false, body_only},
        {false, false, true, body_only},
        {false, true, false,
         {"提示：页脚（word/footer1.xml）第 1 段中的“哦名称哦”" + editing_split + join_advice,
          "提示：域、修订标记、批注中的“哦名称哦”" + never}},
        {true, true, false, {"提示：域、修订标记、批注中的“哦名称哦”" + never}},
        // The combined document's rows have their own headers, footers and notes: nothing more.
        {true, true, true, {"提示：域、修订标记、批注中的“哦名称哦”" + never}},
    };
    for (const auto& c : cases) {
        vandrel::Options options;
        options.join_split_keys = c.join;
        options.all_parts = c.all;
        options.combined = c.combined;
        // The three flags are printed as 0s and 1s to tell the failing case apart.
        EXPECT_EQ(vandrel::template_hints(document, header, options), c.hints) << c.join << c.all << c.combined;
    }
}

// A picture whose alt text is a key: a hint for the option that replaces it, and for the one that
// reaches where it stands; none once both are on.
TEST(TemplateHints, APictureSaysWhichOptionsWouldReplaceIt)
{
    // The hint when the pictures option is off, whatever the picture's place.
    const std::string off = "提示：模板中替换文字为“哦照片哦”的图片不会换成各行的图片；"
                            "可在菜单“选项”中打开“替换图片”（vandrel-batch：--pictures）";
    // Follows the place name when pictures is on but the picture sits outside the body and
    // all_parts is off.
    const std::string stays = "中替换文字为“哦照片哦”的图片不会换成各行的图片，会保持模板中的样子："
                              "只有正文段落和正文表格中的图片会被换掉；" + all_parts_advice;
    // A picture in a cell or a floating picture needs only the pictures option; one in a header or
    // text box needs pictures and all_parts together before no hint is given.
    const struct {
        PicturePlace place;
        bool pictures, all;
        std::vector<std::string> hints;
    } cases[] = {
        {PicturePlace::cell, false, false, {off}},
        {PicturePlace::cell, true, false, {}},
        {PicturePlace::floating, true, false, {}},
        {PicturePlace::header, false, false, {off}},
        {PicturePlace::header, true, false, {"提示：页眉" + stays}},
        {PicturePlace::header, true, true, {}},
        {PicturePlace::text_box, true, false, {"提示：文本框" + stays}},
        {PicturePlace::text_box, true, true, {}},
    };
    vandrel::replace_dict header;
    for (const char* key : {"哦名称哦", "哦照片哦"})
        header.set(key, "");
    for (const auto& c : cases) {
        TempDir dir;
        // Each case writes a fresh template holding the picture at its place.
        write_zip(dir.file("模板.docx"), picture_template(c.place));
        const DocxDocument document = DocxDocument::open(dir.file("模板.docx"));
        vandrel::Options options;
        options.pictures = c.pictures;
        options.all_parts = c.all;
        // The place's printable name is found by the enum's integer value, so picture_places must
        // follow the enum's order.
        EXPECT_EQ(vandrel::template_hints(document, header, options), c.hints)
            << picture_places[static_cast<int>(c.place)] << c.pictures << c.all;
    }
}

TEST(TemplateHints, WordAndPythonDocxTemplatesNameTheirSplitKeysAndPlaces)
{
    // Builds a replace_dict from the key list with empty values, moving each key in; the writer
    // list includes an empty key.
    const auto row = [](std::vector<std::string> keys) {
        vandrel::replace_dict out;
        for (std::string& key : keys)
            out.set(std::move(key), "");
        return out;
    };
    const DocxDocument writer = DocxDocument::open(fixture("writer-template.docx"));
    // No options are passed here; the writer template must give exactly these three lines in this
    // order.
    EXPECT_EQ(vandrel::template_hints(writer, row({"哦名称哦", "哦金额哦", "哦日期哦", ""})),
              (std::vector<std::string>{
                  "提示：第 2 段中的“哦名称哦”" + format_split,
                  "提示：超链接、页眉中的“哦名称哦”" + reached,
                  "提示：页脚中的“哦日期哦”" + reached,
              }));

    const DocxDocument python = DocxDocument::open(fixture("python-docx-template.docx"));
    const auto hints = vandrel::template_hints(python, row({"哦名称哦", "哦金额哦", "哦日期哦", "哦备注哦"}));
    // ASSERT guards the two index reads below; the python-docx template is checked only by the
    // start of its first two lines and by one line found anywhere.
    ASSERT_GE(hints.size(), 2u);
    EXPECT_TRUE(hints[0].starts_with("提示：第 1 段中的“哦名称哦”")) << hints[0];
    EXPECT_TRUE(hints[1].starts_with("提示：第 3 段中的“哦日期哦”")) << hints[1];
    EXPECT_NE(std::find(hints.begin(), hints.end(), "提示：嵌套表格中的“哦备注哦”" + reached), hints.end());
}

// The documents a batch wrote into dir, by name, with their first paragraph's text.
std::map<std::string, std::string> documents_in(const TempDir& dir)
{
    // Lists dir without descending into subfolders; the "模板-" prefix and ".docx" suffix leave out
    // the template and the workbook.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = vandrel::office::path_text(entry.path().filename());
        if (name.starts_with("模板-") && name.ends_with(".docx")) {
            const DocxDocument document = DocxDocument::open(vandrel::office::path_text(entry.path()));
            // A document with no paragraphs maps to "", the same as one whose first paragraph is
            // empty.
            out[name] = document.paragraphs().empty() ? "" : document.paragraph_text(document.paragraphs().front());
        }
    }
    return out;
}

TEST(TableHints, WhatPassesWithoutAWordIsNamedBeforeTheFirstDocumentAndAtTheEnd)
{
    const std::string excel_advice = "；要按 Excel 中显示的样子写入，可在菜单“选项”中打开“数字按 Excel 中的显示格式输出”"
                                     "（vandrel-batch：--excel-number-formats），或在 Excel 中把这些数字作为文本输入";
    // A workbook of text cells but where a case writes its own.
    const auto texts = [](std::vector<std::vector<std::string>> rows) {
        return [rows](const std::string& path) { write_workbook(path, rows); };
    };
    const struct {
        std::string name;
        std::string body;
        std::function<void(const std::string&)> workbook;
        // Files beside the template and the workbook.
        std::vector<std::string> beside;
        std::vector<std::string> hints;
        // The documents written, by name, with their first paragraph.
        std::map<std::string, std::string> documents;
    } cases[] = {
        {"numbers written otherwise than Excel shows them; a column the template lacks is left out",
         paragraph("哦名称哦：哦金额哦，哦比例哦，哦电话哦"),
         [](const std::string& path) {
             // A hand-written workbook, because the first case needs real numbers and a percent
             // format, which the text-only writer cannot give.
             lxw_workbook* book = workbook_new(path.c_str());
             lxw_worksheet* sheet = workbook_add_worksheet(book, "替换信息");
             lxw_format* percent = workbook_add_format(book);
             // "0%" makes Excel show 0.15 as 15%, while the batch writes 0.15; the hint reports
             // this difference.
             format_set_num_format(percent, "0%");
             // "哦编号哦" is not in the template, which gives the first hint.
             const char* keys[] = {"哦名称哦", "哦金额哦", "哦比例哦", "哦电话哦", "哦编号哦"};
             for (lxw_col_t c = 0; c < 5; ++c)
                 worksheet_write_string(sheet, 0, c, keys[c], nullptr);
             worksheet_write_string(sheet, 1, 0, "甲", nullptr);
             // Written as shown, 2500.5 is not named; the hint names one number per column: 3000
             // for 金额, 15% for 比例 and the phone number.
             worksheet_write_number(sheet, 1, 1, 2500.5, nullptr);
             worksheet_write_number(sheet, 1, 2, 0.15, percent);
             worksheet_write_number(sheet, 1, 3, 13800138000, nullptr);
             worksheet_write_number(sheet, 1, 4, 7, nullptr);
             worksheet_write_string(sheet, 2, 0, "乙", nullptr);
             worksheet_write_number(sheet, 2, 1, 3000, nullptr);
             worksheet_write_number(sheet, 2, 2, 0.2, percent);
             // A text cell in a number column is written as it stands and is not named.
             worksheet_write_string(sheet, 2, 3, "无", nullptr);
             // The workbook file is written only when it is closed.
             workbook_close(book);
         },
         {},
         {"提示：模板中没有这些关键字，它们所在的列不会被用到（是否写错了？）：“哦编号哦”",
          "提示：“哦金额哦”列的数字 3000 会写成 3000.0、“哦比例哦”列的数字 15% 会写成 0.15、“哦电话哦”列的数字 "
          "13800138000 会写成 13800138000.0（Excel 中显示的是前者）" + excel_advice},
         {{"模板-甲.docx", "甲：2500.5，0.15，13800138000.0"}, {"模板-乙.docx", "乙：3000.0，0.2，无"}}},
        {"empty rows inside the sheet, whose names repeat", paragraph("哦名称哦哦金额哦"),
         texts({{"哦名称哦", "哦金额哦"}, {"甲", "1"}, {}, {"乙", ""}, {"", ""}, {"丙", "3"}}), {},
         {"提示：工作表“替换信息”中有空行（每个单元格都为空），每一行都会生成一个所有字段都替换为空的文档："
          "第 3 行 → 模板-.docx、第 5 行 → 模板-.docx；如不需要，请在 Excel 中删除这些行"},
         {{"模板-甲.docx", "甲1"}, {"模板-乙.docx", "乙"}, {"模板-丙.docx", "丙3"}, {"模板-.docx", ""}}},
        {"lock files beside the template and the workbook", paragraph("哦名称哦"), texts({{"哦名称哦"}, {"甲"}}),
         {"~$模板.docx", ".~lock.数据.xlsx#"},
         {"提示：模板“模板.docx”似乎正在 Word、Excel 或 WPS 中打开（旁边有“~$模板.docx”），本次读取的是它上次保存的内容；"
          "如有未保存的修改，请先保存后再开始",
          "提示：Excel 文件“数据.xlsx”似乎正在 LibreOffice 中打开（旁边有“.~lock.数据.xlsx#”），本次读取的是它上次保存的"
          "内容；如有未保存的修改，请先保存后再开始"},
         {{"模板-甲.docx", "甲"}}},
        {"a cell whose formatting is flattened", paragraph("哦名称哦") +
             table(paragraph({{"", "金额："}, {"<w:b/><w:color w:val=\"FF0000\"/>", "哦金额哦"}})) +
             table(paragraph({{"<w:b/>", "哦名称哦"}})),
         texts({{"哦名称哦", "哦金额哦"}, {"甲", "1"}}), {},
         {"提示：第 1 个表格中含“哦金额哦”的单元格里的文字有几种格式，替换后整个单元格都会是第一段文字（“金额：”）的格式；"
          "要保留格式，请把关键字单独放在一个单元格中，或把单元格里的文字设成同一格式"},
         {{"模板-甲.docx", "甲"}}},
    };
    // In the empty-rows case, rows 3 and 5 both have no name and so write the same "模板-.docx",
    // which is why the map holds it once. In the lock-file case, the empty files beside the
    // workbook are only named, and the run still goes on.
    for (const auto& c : cases) {
        TempDir dir;
        write_docx(dir.file("模板.docx"), c.body);
        c.workbook(dir.file("数据.xlsx"));
        for (const std::string& file : c.beside)
            write_file(dir.file(file), "");
        RecordingUi ui;
        ui.word = dir.file("模板.docx");
        ui.excel = dir.file("数据.xlsx");
        ASSERT_TRUE(vandrel::run_command(ui, [&] { start_batch(ui, 1); })) << c.name << "\n" << ui.pane;
        const std::vector<std::string> lines = ui.lines();
        // With more lines than twice the hints, the head and tail slices stay in range and do not
        // overlap.
        ASSERT_GT(lines.size(), 2 * c.hints.size()) << c.name;
        const std::vector<std::string> head(lines.begin(), lines.begin() + static_cast<long>(c.hints.size()));
        const std::vector<std::string> tail(lines.end() - static_cast<long>(c.hints.size()) - 1, lines.end() - 1);
        EXPECT_EQ(head, c.hints) << c.name;
        EXPECT_EQ(tail, c.hints) << c.name;
        // Total hint lines must be exactly twice the case's hints, so no other hint appears
        // anywhere in the pane.
        EXPECT_EQ(hint_lines(ui).size(), 2 * c.hints.size()) << c.name << "\n" << ui.pane;
        EXPECT_EQ(documents_in(dir), c.documents) << c.name;
    }
}

TEST(TableHints, ARowWhoseNameStopsTheBatchIsNamedWhenTheTableIsRead)
{
    TempDir dir;
    write_docx(dir.file("模板.docx"), paragraph("哦名称哦"));
    // Adding the "模板-" prefix (7 UTF-8 bytes) and ".docx" (5) gives 262 bytes, which is over 255.
    const std::string long_name(250, 'x');
    // Row 3 holds a "/" and row 5 is too long; row 4 lies between them and is never reached.
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"甲"}, {"乙/丙"}, {"丁"}, {long_name}});
    RecordingUi ui;
    ui.word = dir.file("模板.docx");
    ui.excel = dir.file("数据.xlsx");
    // The run fails, because the batch stops at row 3.
    EXPECT_FALSE(vandrel::run_command(ui, [&] { start_batch(ui, 1); }));
    const std::string hint = "提示：第 3 行的“哦名称哦”值“乙/丙”不能用作文件名：含有“/”，文件只能生成在模板所在的文件夹中；"
                             "第 5 行的“哦名称哦”值“" + long_name +
                             "”不能用作文件名：生成的文件名过长（超过 255 个字节），请缩短这一列的值。批处理会在第 3 行停止"
                             "（它前面的行照常生成），请在 Excel 中改正这些值后再开始"
                             "；要跳过这些行、生成其余的行，可在菜单“选项”中打开“出错时跳过该行继续”（vandrel-batch：--keep-going）";
    const std::vector<std::string> lines = ui.lines();
    ASSERT_GE(lines.size(), 3u);
    // Both bad rows are named in the one hint before any document is written.
    EXPECT_EQ(lines.front(), hint) << ui.pane;
    EXPECT_EQ(hint_lines(ui), (std::vector<std::string>{hint, hint})) << ui.pane;
    // The error names only the first row that stops the batch.
    EXPECT_TRUE(lines.back().starts_with("运行出错：工作表“替换信息”第 3 行的“哦名称哦”值“乙/丙”不能用作文件名")) << ui.pane;
    // Only the row before the stop is written; 丁 after it is not.
    EXPECT_EQ(documents_in(dir), (std::map<std::string, std::string>{{"模板-甲.docx", "甲"}}));
}

} // namespace
