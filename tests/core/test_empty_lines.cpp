// 值为空的行不保留: paragraphs and lines emptied by a row's empty values are left out, on
// templates of Word's structure (runs, breaks, bookmarks, pictures, fields, text boxes).

#include "batch/empty_lines.h"
#include "batch/substitution.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace vandrel::test;
using vandrel::replace_dict;
using vandrel::office::DocxDocument;

// A run that holds only an inline drawing and no text, so a paragraph or line that holds it is not
// empty even when its keys are emptied.
const std::string picture = "<w:r><w:drawing><wp:inline xmlns:wp=\"urn:wp\"/></w:drawing></w:r>";

// The row used by every case: one key with a value, two keys emptied, and one whose value is a
// single space.
replace_dict address_row()
{
    replace_dict row;
    row.set("哦姓名哦", "张三");
    row.set("哦地址哦", "");
    row.set("哦电话哦", "");
    // A space is kept as text, so a paragraph left holding only this value stays (case "a value of
    // a space is text").
    row.set("哦空格哦", " ");
    return row;
}

// The body's content after the row, without its section properties.
std::string filled_body(const std::string& body_xml, vandrel::Options options = {})
{
    // The template is written to and reopened from a temporary folder that lives only for the
    // length of this call.
    TempDir dir;
    const std::string path = dir.file("t.docx");
    write_docx(path, body_xml);
    DocxDocument doc = DocxDocument::open(path);
    RecordingUi ui;
    // Set after the caller's options are copied, so each case drops empty lines whatever else,
    // such as all_parts, was passed.
    options.drop_empty_lines = true;
    vandrel::check_and_change(ui, doc, address_row(), options);
    std::ostringstream out;
    // Only the body's top-level children are printed, minus w:sectPr, so the expected strings hold
    // just paragraphs and tables; format_raw prints them with no added whitespace, so they compare
    // byte for byte.
    for (pugi::xml_node c = doc.body().first_child(); c; c = c.next_sibling())
        if (std::string_view(c.name()) != "w:sectPr")
            c.print(out, "", pugi::format_raw);
    // The whole saved XML, section properties included, is checked so that neither of the markers
    // value_open and value_close is left anywhere after the row is filled.
    const std::string xml = doc.document_xml();
    EXPECT_EQ(xml.find(vandrel::value_open), std::string::npos) << xml;
    EXPECT_EQ(xml.find(vandrel::value_close), std::string::npos) << xml;
    return out.str();
}

// xml:space="preserve" keeps leading and trailing spaces, so the one-space value compares exactly.
std::string t(const std::string& text)
{
    return "<w:t xml:space=\"preserve\">" + text + "</w:t>";
}

std::string r(const std::string& inner)
{
    // An empty run is written self-closed, matching how a run emptied of its text prints under
    // format_raw.
    return inner.empty() ? "<w:r/>" : "<w:r>" + inner + "</w:r>";
}

std::string p(const std::string& inner)
{
    return "<w:p>" + inner + "</w:p>";
}

// Most cases end with a paragraph "末" so the paragraph under test is not the body's last, which is
// always kept (see the case "the last paragraph of the body stays").
TEST(DropEmptyLines, Paragraphs)
{
    const struct {
        const char* what;
        std::string body, expected;
    } cases[] = {
        {"an emptied paragraph goes", paragraph("哦姓名哦") + paragraph("哦地址哦") + paragraph("末"),
         p(r(t("张三"))) + paragraph("末")},
        {"its own keys over several runs, all emptied", p(r(t("哦地址哦")) + r(t("哦电话哦"))) + paragraph("末"),
         paragraph("末")},
        {"text of its own stays", paragraph("电话：哦电话哦") + paragraph("末"), p(r(t("电话："))) + paragraph("末")},
        {"a value of a space is text", paragraph("哦空格哦") + paragraph("末"), p(r(t(" "))) + paragraph("末")},
        {"a key beside the emptied one with a value", p(r(t("哦地址哦")) + r(t("哦姓名哦"))) + paragraph("末"),
         p(r("") + r(t("张三"))) + paragraph("末")},
        {"the last paragraph of the body stays", paragraph("哦姓名哦") + paragraph("哦地址哦"),
         p(r(t("张三"))) + p(r(""))},
        {"an empty paragraph that held no key stays", "<w:p/>" + paragraph("末"), "<w:p/>" + paragraph("末")},
        {"a picture stays", p(picture + r(t("哦地址哦"))) + paragraph("末"), p(picture + r("")) + paragraph("末")},
        {"a field stays",
         p("<w:fldSimple w:instr=\"PAGE\"><w:r><w:t>1</w:t></w:r></w:fldSimple>" + r(t("哦地址哦"))) + paragraph("末"),
         p("<w:fldSimple w:instr=\"PAGE\"><w:r><w:t>1</w:t></w:r></w:fldSimple>" + r("")) + paragraph("末")},
        {"a page break of its own run stays", p(r(t("哦地址哦")) + r("<w:br w:type=\"page\"/>")) + paragraph("末"),
         p(r("") + r("<w:br w:type=\"page\"/>")) + paragraph("末")},
        // A run rewritten keeps its breaks as line breaks, a page break among them.
        {"a page break in the emptied run does not", p(r(t("哦地址哦") + "<w:br w:type=\"page\"/>")) + paragraph("末"),
         paragraph("末")},
        {"a section break stays", p("<w:pPr><w:sectPr/></w:pPr>" + r(t("哦地址哦"))) + paragraph("末"),
         p("<w:pPr><w:sectPr/></w:pPr>" + r("")) + paragraph("末")},
        {"a bookmark around the emptied key goes with it",
         p("<w:bookmarkStart w:id=\"1\" w:name=\"a\"/>" + r(t("哦地址哦")) + "<w:bookmarkEnd w:id=\"1\"/>") +
             paragraph("末"),
         paragraph("末")},
        {"a bookmark that ends further on keeps its start",
         p("<w:bookmarkStart w:id=\"2\" w:name=\"b\"/>" + r(t("哦地址哦")) + "<w:proofErr w:type=\"spellStart\"/>") +
             p(r(t("末")) + "<w:bookmarkEnd w:id=\"2\"/>"),
         "<w:bookmarkStart w:id=\"2\" w:name=\"b\"/>" + p(r(t("末")) + "<w:bookmarkEnd w:id=\"2\"/>")},
        {"a key inside a hyperlink is not read without all_parts",
         p("<w:hyperlink><w:r><w:t>哦地址哦</w:t></w:r></w:hyperlink>") + paragraph("末"),
         p("<w:hyperlink><w:r><w:t>哦地址哦</w:t></w:r></w:hyperlink>") + paragraph("末")},
    };
    // Each case is checked on its own, and what names the one that fails.
    for (const auto& c : cases)
        EXPECT_EQ(filled_body(c.body), c.expected) << c.what;
}

// A line is the text between two breaks: an emptied line is removed with the break after it, or
// with the break before it when it is the paragraph's last line; a line with other text, a tab or
// a picture stays.
TEST(DropEmptyLines, LinesBetweenBreaks)
{
    // Bare break element used in the expected output; when breaks sit in runs of their own, the
    // runs they leave behind remain as empty runs.
    const std::string br = "<w:br/>";
    const struct {
        const char* what;
        std::string body, expected;
    } cases[] = {
        {"emptied lines of one run go with the break after them",
         paragraph("哦姓名哦\n哦地址哦\n哦电话哦\n北京") + paragraph("末"),
         p(r(t("张三") + br + t("北京"))) + paragraph("末")},
        {"the emptied last line goes with the break before it", paragraph("哦姓名哦\n哦地址哦") + paragraph("末"),
         p(r(t("张三"))) + paragraph("末")},
        {"the emptied first line", paragraph("哦地址哦\n哦姓名哦") + paragraph("末"),
         p(r(t("张三"))) + paragraph("末")},
        {"lines across runs, breaks in runs of their own",
         p(r(t("哦姓名哦")) + r("<w:br/>") + r(t("哦地址哦")) + r("<w:br/>") + r(t("邮编"))) + paragraph("末"),
         p(r(t("张三")) + r(br) + r("") + r("") + r(t("邮编"))) + paragraph("末")},
        {"a line with text of its own stays", paragraph("哦姓名哦\n电话：哦电话哦\n北京") + paragraph("末"),
         p(r(t("张三") + br + t("电话：") + br + t("北京"))) + paragraph("末")},
        {"a line that held no key stays", paragraph("哦姓名哦\n\n北京") + paragraph("末"),
         p(r(t("张三") + br + br + t("北京"))) + paragraph("末")},
        {"a line with a tab of its own stays", p(r(t("哦姓名哦") + "<w:br/><w:tab/>" + t("哦地址哦"))) + paragraph("末"),
         p(r(t("张三") + br + "<w:tab/>")) + paragraph("末")},
        {"every line emptied in the last paragraph: it stays, empty", paragraph("哦地址哦\n哦电话哦"), p(r(""))},
        {"a picture on its line keeps the line",
         p(r(t("哦姓名哦")) + r("<w:br/>") + picture + r(t("哦地址哦"))) + paragraph("末"),
         p(r(t("张三")) + r(br) + picture + r("")) + paragraph("末")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filled_body(c.body), c.expected) << c.what;
}

// Cells, text boxes, nested tables and hyperlinks, the last three read only when all_parts is on.
TEST(DropEmptyLines, CellsAndTextBoxes)
{
    // A one-column grid is enough for each table here, the outer and the nested one alike.
    const std::string grid = "<w:tblGrid><w:gridCol/></w:tblGrid>";
    // A cell is rewritten as one paragraph, its paragraphs its lines: an emptied one goes; the
    // cell keeps its paragraph when all are.
    EXPECT_EQ(filled_body("<w:tbl>" + grid + "<w:tr><w:tc>" + paragraph("哦姓名哦") + paragraph("哦地址哦") +
                          "</w:tc><w:tc>" + paragraph("哦地址哦") + "</w:tc></w:tr></w:tbl>" + paragraph("末")),
              "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" + p(r(t("张三"))) + "</w:tc><w:tc>" +
                  p(r("")) + "</w:tc></w:tr></w:tbl>" + paragraph("末"));

    // With all_parts the same holds in a text box and a nested table; their last paragraph stays.
    vandrel::Options all;
    // Without this, keys in hyperlinks, text boxes and nested tables are not read; the hyperlink
    // case under Paragraphs keeps its key untouched.
    all.all_parts = true;
    // Wraps paragraphs in a VML text box inside a run, so its paragraphs sit inside the outer
    // paragraph rather than in the body.
    const auto box = [](const std::string& inner) {
        return "<w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:textbox><w:txbxContent>" + inner +
               "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
    };
    // The first and last paragraphs of the box are emptied: the first goes, "框" stays, and the
    // last stays as an empty run, like the last paragraph of the body.
    EXPECT_EQ(filled_body(p(box(paragraph("哦地址哦") + paragraph("框") + paragraph("哦电话哦"))) + paragraph("末"), all),
              p(box(paragraph("框") + p(r("")))) + paragraph("末"));
    // A nested table's cell is a cell of its own; the outer cell, which holds no key, is kept.
    EXPECT_EQ(filled_body("<w:tbl>" + grid + "<w:tr><w:tc><w:tbl>" + grid + "<w:tr><w:tc>" + paragraph("哦地址哦") +
                              paragraph("内") + "</w:tc></w:tr></w:tbl>" + paragraph("格") + "</w:tc></w:tr></w:tbl>" +
                              paragraph("末"),
                          all),
              "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc><w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>" +
                  p(r(t("内"))) + "</w:tc></w:tr></w:tbl>" + paragraph("格") + "</w:tc></w:tr></w:tbl>" + paragraph("末"));
    // A hyperlink's runs are read with all_parts: its emptied paragraph goes.
    EXPECT_EQ(filled_body(p("<w:hyperlink><w:r><w:t>哦地址哦</w:t></w:r></w:hyperlink>") + paragraph("末"), all),
              paragraph("末"));
}

// Dropping empty lines changes only the document: the pane, the diagnostics and the count of keys
// replaced must match a run without the option.
TEST(DropEmptyLines, PaneAndDiagnosticsAsWithout)
{
    TempDir dir;
    const std::string path = dir.file("t.docx");
    write_docx(path, paragraph("哦姓名哦") + paragraph("哦地址哦") + paragraph("末"));
    vandrel::Options on;
    on.drop_empty_lines = true;
    RecordingUi with, without;
    // Two separate opens, so each run changes its own document and neither sees the other's edits.
    DocxDocument a = DocxDocument::open(path), b = DocxDocument::open(path);
    vandrel::check_and_change(with, a, address_row(), on);
    vandrel::check_and_change(without, b, address_row());
    EXPECT_EQ(with.pane, without.pane);
    EXPECT_EQ(with.diagnostics, without.diagnostics);
    // The second report names paragraph 2, whose key was replaced by an empty value, so nothing
    // follows the arrow; it is reported even though that paragraph is then dropped.
    EXPECT_EQ(with.diagnostics[1], "#已完成第2段替换:哦地址哦----->");
    // keys_replaced is given fresh documents, so its result does not depend on the changes
    // check_and_change made above.
    EXPECT_EQ(vandrel::keys_replaced(DocxDocument::open(path), address_row(), on),
              vandrel::keys_replaced(DocxDocument::open(path), address_row()));
}

} // namespace
