// The combined document of a batch: every row's copy one after another, what a document holds
// once made unique across the copies, each row in its own sections from a new page, written
// whole or not at all.

#include "batch/batch.h"
#include "batch/combined_document.h"
#include "batch/run_command.h"
#include "batch/substitution.h"
#include "office/docx_document.h"
#include "test_docx_support.h"
#include "test_rich_template.h"
#include "tests/support/shown_text.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace {

using namespace vandrel::test;
using vandrel::CombinedDocument;
using vandrel::replace_dict;
using vandrel::office::DocxDocument;

constexpr const char* namespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";

// A main part of body (paragraphs and tables) closed by the section properties closing.
std::string main_part(const std::string& body, const std::string& closing)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "<w:document" + namespaces +
           "><w:body>" + body + closing + "</w:body></w:document>";
}

const std::string a4 = R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1800" w:bottom="1440")"
                       R"( w:left="1800" w:header="851" w:footer="992" w:gutter="0"/>)";

// Everything a document holds once: bookmarks with a field, a hyperlink and a simple field that
// name them, revisions, a comment, paragraph ids, a content control, a drawing, a note reference.
std::string marked_body()
{
    return R"(<w:p w14:paraId="1A2B3C4D" w14:textId="77777777"><w:bookmarkStart w:id="0" w:name="_GoBack"/>)"
           R"(<w:bookmarkStart w:id="5" w:name="sign"/><w:r><w:t>哦名称哦</w:t></w:r><w:bookmarkEnd w:id="5"/>)"
           R"(<w:bookmarkEnd w:id="0"/></w:p>)"
           R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> REF sign \h </w:instrText></w:r>)"
           R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>x</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"
           R"(<w:hyperlink w:anchor="sign"><w:r><w:t>去签名处</w:t></w:r></w:hyperlink>)"
           R"(<w:fldSimple w:instr="PAGEREF sign"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>)"
           R"(<w:p><w:ins w:id="7" w:author="甲" w:date="2024-01-01T00:00:00Z"><w:r><w:t>新增哦金额哦</w:t></w:r></w:ins>)"
           R"(<w:del w:id="8" w:author="甲" w:date="2024-01-01T00:00:00Z"><w:r><w:delText>删去</w:delText></w:r></w:del></w:p>)"
           R"(<w:p><w:commentRangeStart w:id="0"/><w:r><w:t>有批注</w:t></w:r><w:commentRangeEnd w:id="0"/>)"
           R"(<w:r><w:commentReference w:id="0"/></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>)"
           R"(<w:sdt><w:sdtPr><w:id w:val="-123456"/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>控件</w:t></w:r></w:p>)"
           R"(</w:sdtContent></w:sdt>)"
           R"(<w:p><w:r><w:t>金额：哦金额哦</w:t></w:r></w:p>)"
           R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="1" cy="1"/><wp:docPr id="3" name="图 1"/>)"
           R"(<a:graphic/></wp:inline></w:drawing></w:r></w:p>)";
}

// The package of a template whose main part is document, with the comments and notes it refers
// to (their parts hold ids too) and a header and a footer that numbers the pages, for sections
// that name them (as rIdH and rIdF).
Parts template_parts(const std::string& document)
{
    const std::string relationship = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string content_type = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    const struct {
        const char* id;
        const char* kind;
        const char* part;
        std::string xml;
    } related[] = {
        {"rIdC", "comments", "comments.xml",
         "<w:comments" + std::string(namespaces) + R"(><w:comment w:id="0" w:author="甲"><w:p/></w:comment></w:comments>)"},
        {"rIdN", "footnotes", "footnotes.xml",
         "<w:footnotes" + std::string(namespaces) +
             R"(><w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
             R"(<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>)"
             R"(<w:footnote w:id="1"><w:p><w:r><w:t>注</w:t></w:r></w:p></w:footnote></w:footnotes>)"},
        {"rIdH", "header", "header1.xml", "<w:hdr" + std::string(namespaces) + ">" + paragraph("工资条") + "</w:hdr>"},
        {"rIdF", "footer", "footer1.xml",
         "<w:ftr" + std::string(namespaces) +
             R"(><w:p><w:r><w:t xml:space="preserve">第 </w:t></w:r><w:fldSimple w:instr="PAGE"><w:r><w:t>1</w:t></w:r>)"
             R"(</w:fldSimple><w:r><w:t xml:space="preserve"> 页</w:t></w:r></w:p></w:ftr>)"},
    };
    Parts parts = minimal_docx(document);
    std::string rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    std::string overrides;
    for (const auto& r : related) {
        rels += std::string("<Relationship Id=\"") + r.id + "\" Type=\"" + relationship + r.kind + "\" Target=\"" + r.part +
                "\"/>";
        overrides += std::string("<Override PartName=\"/word/") + r.part + "\" ContentType=\"" + content_type + r.kind +
                     "+xml\"/>";
        parts.emplace_back(std::string("word/") + r.part, r.xml);
    }
    parts.emplace_back("word/_rels/document.xml.rels", rels + "</Relationships>");
    std::string& types = parts[0].second;
    types.insert(types.find("</Types>"), overrides);
    return parts;
}

// A copy of the combined document of rows, made as a batch makes it, row after row.
std::string combine(const std::string& template_path, const std::vector<replace_dict>& rows, const std::string& out)
{
    const DocxDocument document = DocxDocument::open(template_path);
    CombinedDocument combined(document, rows.front(), out, rows.size());
    vandrel::CombinedRow copy;
    for (std::size_t k = 1; k <= rows.size(); ++k) {
        DocxDocument filled = document.clone();
        RecordingUi quiet;
        vandrel::check_and_change(quiet, filled, rows[k - 1]);
        combined.prepare(filled.document_xml(), {}, rows[k - 1], k, copy);
        combined.append(copy);
    }
    combined.commit();
    return part(out, "word/document.xml");
}

replace_dict row_of(const std::vector<std::pair<std::string, std::string>>& items)
{
    replace_dict row;
    for (const auto& [key, value] : items)
        row.set(key, value);
    return row;
}

std::vector<replace_dict> rows_named(std::initializer_list<const char*> names)
{
    std::vector<replace_dict> rows;
    for (const char* name : names)
        rows.push_back(row_of({{"哦名称哦", name}, {"哦金额哦", std::string(name) + "元"}, {"哦备注哦", "无"}}));
    return rows;
}

// Every element named name, in document order.
std::vector<pugi::xml_node> all(const pugi::xml_document& xml, const char* name)
{
    std::vector<pugi::xml_node> out;
    for (const pugi::xpath_node& n : xml.select_nodes((std::string("//") + name).c_str()))
        out.push_back(n.node());
    return out;
}

std::multiset<std::string> values(const std::vector<pugi::xml_node>& nodes, const char* attribute)
{
    std::multiset<std::string> out;
    for (const pugi::xml_node n : nodes)
        out.insert(n.attribute(attribute).value());
    return out;
}

bool unique(const std::multiset<std::string>& set)
{
    return std::set<std::string>(set.begin(), set.end()).size() == set.size();
}

TEST(CombinedDocument, WhatADocumentHoldsOnceIsUniqueAcrossTheRows)
{
    TempDir dir;
    const std::string docx = dir.file("模板.docx");
    write_zip(docx, template_parts(main_part(marked_body(), "<w:sectPr>" + a4 + "</w:sectPr>")));
    // Four rows: the first and the last are rewritten on their own trees, those between on the
    // marked template.
    const std::string xml_text = combine(docx, rows_named({"甲", "乙", "丙", "丁"}), dir.file("模板-全部.docx"));
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(xml_text.c_str()));

    const std::vector<pugi::xml_node> starts = all(xml, "w:bookmarkStart");
    ASSERT_EQ(starts.size(), 8u);
    // Annotation ids: bookmarks (each end as its start), revisions; all above the comment's id.
    std::multiset<std::string> annotations = values(starts, "w:id");
    EXPECT_EQ(values(all(xml, "w:bookmarkEnd"), "w:id"), annotations);
    for (const char* name : {"w:ins", "w:del"})
        for (const std::string& id : values(all(xml, name), "w:id"))
            annotations.insert(id);
    EXPECT_EQ(annotations.size(), 16u);
    EXPECT_TRUE(unique(annotations)) << xml_text;
    for (const std::string& id : annotations)
        EXPECT_GE(std::stoi(id), 1) << id;

    const std::multiset<std::string> names = values(starts, "w:name");
    EXPECT_TRUE(unique(names));
    EXPECT_EQ(names.count("sign"), 1u);
    EXPECT_EQ(names.count("sign_4"), 1u);
    // What names a bookmark names the one of its own row.
    const std::multiset<std::string> anchors = values(all(xml, "w:hyperlink"), "w:anchor");
    EXPECT_EQ(anchors, (std::multiset<std::string>{"sign", "sign_2", "sign_3", "sign_4"}));
    std::vector<std::string> fields;
    for (const pugi::xml_node n : all(xml, "w:instrText"))
        fields.emplace_back(n.text().get());
    EXPECT_EQ(fields, (std::vector<std::string>{" REF sign \\h ", " REF sign_2 \\h ", " REF sign_3 \\h ",
                                                " REF sign_4 \\h "}));
    EXPECT_EQ(values(all(xml, "w:fldSimple"), "w:instr"),
              (std::multiset<std::string>{"PAGEREF sign", "PAGEREF sign_2", "PAGEREF sign_3", "PAGEREF sign_4"}));

    const std::multiset<std::string> drawings = values(all(xml, "wp:docPr"), "id");
    EXPECT_EQ(drawings.size(), 4u);
    EXPECT_TRUE(unique(drawings));
    // The comment, the paragraph ids and the control's id stay with the first row; every row
    // refers to the template's note.
    EXPECT_EQ(all(xml, "w:commentRangeStart").size(), 1u);
    EXPECT_EQ(all(xml, "w:commentReference").size(), 1u);
    EXPECT_EQ(xml.select_nodes("//w:p[@w14:paraId]").size(), 1u);
    EXPECT_EQ(all(xml, "w:sdtPr/w:id").size(), 1u);
    EXPECT_EQ(values(all(xml, "w:footnoteReference"), "w:id"), (std::multiset<std::string>{"1", "1", "1", "1"}));
    // The rows' own text, in row order.
    std::string text;
    for (const pugi::xml_node t : all(xml, "w:t"))
        text += t.text().get();
    const std::size_t first = text.find("金额：甲元"), last = text.find("金额：丁元");
    EXPECT_LT(first, text.find("金额：乙元"));
    EXPECT_LT(text.find("金额：乙元"), text.find("金额：丙元"));
    EXPECT_LT(text.find("金额：丙元"), last);
    EXPECT_NE(last, std::string::npos);
}

TEST(CombinedDocument, EveryRowEndsItsSectionsAndTheLastClosesTheDocument)
{
    const std::string landscape = R"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)";
    const struct {
        const char* what;
        std::string body, closing;
        // Each row's section starts, in order, as the combined body holds them.
        std::vector<std::string> section_types;
        // Where each row's pages are numbered from ("" where the template says nothing).
        std::vector<std::string> starts;
        std::string last_width;
    } cases[] = {
        {"one section ending in a paragraph", paragraph("哦名称哦"), "<w:sectPr>" + a4 + "</w:sectPr>",
         {"", "", ""}, {"", "1", "1"}, "11906"},
        {"two sections, the first continuous, the second landscape numbered from 5",
         paragraph("哦名称哦") + "<w:p><w:pPr><w:sectPr><w:type w:val=\"continuous\"/>" + a4 +
             "</w:sectPr></w:pPr></w:p>" + paragraph("横向"),
         "<w:sectPr>" + landscape + "<w:pgNumType w:start=\"5\"/></w:sectPr>",
         {"nextPage", "", "nextPage", "", "nextPage", ""}, {"", "5", "1", "5", "1", "5"}, "16838"},
        {"a table at the end and no body section properties",
         paragraph("哦名称哦") + "<w:tbl><w:tr><w:tc>" + paragraph("格") + "</w:tc></w:tr></w:tbl>", "",
         {"", ""}, {"", "1"}, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string docx = dir.file("模板.docx");
        write_zip(docx, template_parts(main_part(c.body, c.closing)));
        const std::size_t rows = c.closing.empty() ? 2 : 3;
        std::vector<replace_dict> all_rows = rows_named({"甲", "乙", "丙"});
        all_rows.resize(rows);
        pugi::xml_document xml;
        ASSERT_TRUE(xml.load_string(combine(docx, all_rows, dir.file("模板-全部.docx")).c_str())) << c.what;
        const pugi::xml_node body = xml.child("w:document").child("w:body");

        std::vector<std::string> types, starts;
        for (const pugi::xml_node section : all(xml, "w:sectPr")) {
            types.emplace_back(section.child("w:type").attribute("w:val").value());
            starts.emplace_back(section.child("w:pgNumType").attribute("w:start").value());
        }
        EXPECT_EQ(types, c.section_types) << c.what;
        EXPECT_EQ(starts, c.starts) << c.what;
        // Every row but the last ends with its last paragraph holding the body's properties; the
        // last row's close the document as the template's do.
        const std::size_t breaks = xml.select_nodes("/w:document/w:body/w:p/w:pPr/w:sectPr").size();
        EXPECT_EQ(breaks, c.section_types.size() - 1) << c.what;
        EXPECT_EQ(std::string(body.last_child().name()), "w:sectPr") << c.what;
        // Each row's last section has the template's last page size.
        std::vector<std::string> widths;
        for (const pugi::xpath_node n : xml.select_nodes("//w:sectPr[not(w:type)]/w:pgSz"))
            widths.emplace_back(n.node().attribute("w:w").value());
        EXPECT_EQ(widths, std::vector<std::string>(c.closing.empty() ? 0 : rows, c.last_width)) << c.what;
    }
}

TEST(CombinedDocument, BothWaysOfRewritingARowGiveTheSameCopy)
{
    // A row the marked template fits goes through it; the same values in another key order do
    // not fit it and go through the row's own tree.
    const struct {
        const char* what;
        std::string document;
    } cases[] = {
        {"marked", main_part(marked_body(), "<w:sectPr>" + a4 + "</w:sectPr>")},
        {"rich", main_part(rich_body(), "<w:sectPr/>")},
        {"sections", main_part(paragraph("哦名称哦") + "<w:p><w:pPr><w:sectPr><w:type w:val=\"continuous\"/>" + a4 +
                                   "</w:sectPr></w:pPr></w:p>" + paragraph("哦金额哦"),
                               "")},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string docx = dir.file("模板.docx");
        write_zip(docx, template_parts(c.document));
        const DocxDocument document = DocxDocument::open(docx);
        const replace_dict row = row_of({{"哦名称哦", "乙"}, {"哦金额哦", "2 & <3>"}, {"哦备注哦", "第一行\n第二行"}});
        const replace_dict reordered = row_of({{"哦备注哦", "第一行\n第二行"}, {"哦金额哦", "2 & <3>"}, {"哦名称哦", "乙"}});
        const CombinedDocument combined(document, row, dir.file("模板-全部.docx"), 3);
        DocxDocument filled = document.clone();
        RecordingUi quiet;
        vandrel::check_and_change(quiet, filled, row);
        vandrel::CombinedRow marked, own;
        combined.prepare(filled.document_xml(), {}, row, 2, marked);
        combined.prepare(filled.document_xml(), {}, reordered, 2, own);
        EXPECT_EQ(marked.body, own.body) << c.what;
        EXPECT_NE(marked.body.find("乙"), std::string::npos) << c.what;
    }
}

// The batch as the window runs it, with the option on.
struct CombinedUi : RecordingUi {
    vandrel::Options options() override
    {
        vandrel::Options on;
        on.combined = true;
        return on;
    }
};

bool run_batch(RecordingUi& ui)
{
    return vandrel::run_command(ui, [&] { start_batch(ui, 2); });
}

TEST(CombinedDocument, ARowNamedLikeTheCombinedDocumentIsNumbered)
{
    TempDir dir;
    write_docx(dir.file("模板.docx"), paragraph("哦名称哦"));
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"全部"}, {"甲"}, {"全部"}});
    CombinedUi ui;
    ui.word = dir.file("模板.docx");
    ui.excel = dir.file("数据.xlsx");
    ASSERT_TRUE(run_batch(ui)) << ui.pane;
    // Both rows of that value are numbered, and the hints say so, again after the line of the
    // combined document.
    const std::string hints =
        "#提示：“哦名称哦”列中有相同的值，为了不互相覆盖，后面的行在文件名后加上了编号：“全部”（第 2、4 行）→ "
        "模板-全部(2).docx、模板-全部(3).docx\n"
        "#提示：合并文档的文件名是模板-全部.docx，“哦名称哦”列的值为“全部”的行在文件名后加上了编号："
        "第 2 行 → 模板-全部(2).docx、第 4 行 → 模板-全部(3).docx\n";
    EXPECT_TRUE(ui.pane.starts_with(hints)) << ui.pane;
    EXPECT_TRUE(ui.pane.ends_with("#生成合并文档：" + dir.file("模板-全部.docx") + "\n" + hints +
                                  "#------------程序运行完成---------------\n"))
        << ui.pane;
    EXPECT_NE(ui.pane.find("#生成新文件：" + dir.file("模板-全部(2).docx") + "\n"), std::string::npos);
    EXPECT_EQ(DocxDocument::open(dir.file("模板-全部(3).docx")).paragraph_text(
                  DocxDocument::open(dir.file("模板-全部(3).docx")).paragraphs().at(0)),
              "全部");
    const DocxDocument combined = DocxDocument::open(dir.file("模板-全部.docx"));
    std::vector<std::string> texts;
    for (const pugi::xml_node p : combined.paragraphs())
        texts.push_back(combined.paragraph_text(p));
    EXPECT_EQ(texts, (std::vector<std::string>{"全部", "甲", "全部"}));
}

// A batch of three rows with both options on, on a template whose header holds a key and a
// picture, whose footer (page numbers) holds none and whose footnote holds a key.
struct AllPartsUi : RecordingUi {
    vandrel::Options options() override
    {
        vandrel::Options on;
        on.combined = true;
        on.all_parts = true;
        return on;
    }
};

void run_with_keyed_header(const TempDir& dir)
{
    const std::string closing = R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/>)"
                                R"(<w:footerReference w:type="default" r:id="rIdF"/>)" +
                                a4 + "</w:sectPr>";
    Parts parts = template_parts(
        main_part(R"(<w:p><w:r><w:t>哦名称哦</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>)", closing));
    for (auto& [name, xml] : parts) {
        if (name == "word/header1.xml")
            xml = "<w:hdr" + std::string(namespaces) + ">" + paragraph("哦名称哦的工资条") +
                  R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="1" cy="1"/><wp:docPr id="3" name="标志"/>)"
                  R"(<a:graphic/></wp:inline></w:drawing></w:r></w:p></w:hdr>)";
        if (name == "word/footnotes.xml")
            xml.replace(xml.find("<w:t>注</w:t>"), std::string("<w:t>注</w:t>").size(), "<w:t>哦名称哦的注</w:t>");
    }
    write_zip(dir.file("模板.docx"), parts);
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"甲"}, {"乙"}, {"丙"}});
    AllPartsUi ui;
    ui.word = dir.file("模板.docx");
    ui.excel = dir.file("数据.xlsx");
    ASSERT_TRUE(run_batch(ui)) << ui.pane;
}

TEST(CombinedDocument, WithAllPartsEachRowHasItsOwnCopiesOfTheHeadersAndNotesThatHoldKeys)
{
    TempDir dir;
    run_with_keyed_header(dir);

    const std::string out = dir.file("模板-全部.docx");
    pugi::xml_document xml, rels, types;
    ASSERT_TRUE(xml.load_string(part(out, "word/document.xml").c_str()));
    ASSERT_TRUE(rels.load_string(part(out, "word/_rels/document.xml.rels").c_str()));
    ASSERT_TRUE(types.load_string(part(out, "[Content_Types].xml").c_str()));
    std::map<std::string, std::string> targets;
    for (const pugi::xpath_node r : rels.select_nodes("//Relationship"))
        targets[r.node().attribute("Id").value()] = r.node().attribute("Target").value();
    std::set<std::string> overrides;
    for (const pugi::xpath_node o : types.select_nodes("//Override"))
        overrides.insert(o.node().attribute("PartName").value());

    std::vector<std::string> headers, footers;
    std::multiset<std::string> drawing_ids = values(all(xml, "wp:docPr"), "id");
    for (const pugi::xml_node section : all(xml, "w:sectPr")) {
        footers.emplace_back(section.child("w:footerReference").attribute("r:id").value());
        const std::string id = section.child("w:headerReference").attribute("r:id").value();
        ASSERT_TRUE(targets.count(id)) << id;
        const std::string name = "word/" + targets[id];
        EXPECT_TRUE(overrides.count("/" + name)) << name;
        pugi::xml_document header;
        ASSERT_TRUE(header.load_string(part(out, name).c_str())) << name;
        headers.emplace_back(header.select_node("//w:t").node().text().get());
        for (const std::string& d : values(all(header, "wp:docPr"), "id"))
            drawing_ids.insert(d);
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"甲的工资条", "乙的工资条", "丙的工资条"}));
    EXPECT_EQ(footers, std::vector<std::string>(3, "rIdF"));
    EXPECT_EQ(drawing_ids.size(), 3u);
    EXPECT_TRUE(unique(drawing_ids));
    // The template's own header is still there, as it was.
    EXPECT_EQ(part(out, "word/header1.xml"), part(dir.file("模板.docx"), "word/header1.xml"));

    // Each row's note reference leads to its own copy of the note, after the separators; the
    // template's own note is left out.
    pugi::xml_document notes;
    ASSERT_TRUE(notes.load_string(part(out, "word/footnotes.xml").c_str()));
    std::map<std::string, std::string> note_texts;
    for (const pugi::xml_node note : all(notes, "w:footnote"))
        if (const pugi::xpath_node text = note.select_node(".//w:t"))
            note_texts[note.attribute("w:id").value()] = text.node().text().get();
    std::vector<std::string> referenced;
    const std::multiset<std::string> references = values(all(xml, "w:footnoteReference"), "w:id");
    for (const pugi::xml_node r : all(xml, "w:footnoteReference"))
        referenced.push_back(note_texts[r.attribute("w:id").value()]);
    EXPECT_EQ(referenced, (std::vector<std::string>{"甲的注", "乙的注", "丙的注"}));
    EXPECT_TRUE(unique(references));
    EXPECT_EQ(all(notes, "w:footnote").size(), 5u);
    EXPECT_TRUE(unique(values(all(notes, "w:footnote"), "w:id")));
}

// A batch of four rows with the combined document on and the other options that change
// documents as given.
struct OptionsUi : RecordingUi {
    vandrel::Options on;
    vandrel::Options options() override { return on; }
};

TEST(CombinedDocument, EveryRowsPagesShowWhatTheRowsOwnDocumentShows)
{
    // Keys in the body, a text box (both its copies), a nested table, content controls, two
    // sections, the first with a header and a footer, the second also with a first-page header
    // whose text box holds a key; a footnote and an endnote holding keys.
    Parts parts = rich_parts();
    const std::string section = R"(<w:headerReference w:type="default" r:id="rId1"/>)"
                                R"(<w:footerReference w:type="default" r:id="rId3"/>)";
    for (auto& [name, xml] : parts)
        if (name == "word/document.xml")
            xml.replace(xml.find("<w:sectPr/>"), std::string("<w:sectPr/>").size(),
                        "<w:p><w:pPr><w:sectPr>" + section + a4 + "</w:sectPr></w:pPr><w:r><w:t>注：</w:t></w:r>"
                        "<w:r><w:footnoteReference w:id=\"1\"/></w:r><w:r><w:endnoteReference w:id=\"1\"/></w:r></w:p>" +
                            paragraph("第二节哦名称哦") + "<w:sectPr>" + section +
                            R"(<w:headerReference w:type="first" r:id="rId2"/>)" + a4 + "<w:titlePg/></w:sectPr>");
    const std::vector<std::string> names = {"甲", "乙", "丙", "丁"};
    std::vector<std::vector<std::string>> table = {{"哦名称哦", "哦金额哦", "哦备注哦"}};
    for (const std::string& name : names)
        table.push_back({name, name + "的金额", name + "的备注"});

    for (unsigned mask = 0; mask < 8; ++mask) {
        OptionsUi ui;
        ui.on.combined = true;
        ui.on.all_parts = mask & 1;
        ui.on.join_split_keys = mask & 2;
        ui.on.excel_number_formats = mask & 4;
        SCOPED_TRACE("options " + std::to_string(mask));
        TempDir dir;
        write_zip(dir.file("模板.docx"), parts);
        write_workbook(dir.file("数据.xlsx"), table);
        ui.word = dir.file("模板.docx");
        ui.excel = dir.file("数据.xlsx");
        ASSERT_TRUE(run_batch(ui)) << ui.pane;

        const Shown first = shown(dir.file("模板-甲.docx"));
        ASSERT_EQ(first.sections, 2u);
        const Shown combined = shown(dir.file("模板-全部.docx"), first.sections);
        ASSERT_EQ(combined.rows.size(), names.size());
        for (std::size_t k = 0; k < names.size(); ++k) {
            const std::string own = shown(dir.file("模板-" + names[k] + ".docx")).rows.at(0);
            EXPECT_EQ(combined.rows[k], own) << "row " << k + 1;
            // Both copies of the text box, the header's text box and the notes are the row's.
            const std::string name = names[k];
            EXPECT_EQ(count(own, "框内" + (ui.on.all_parts ? name : "哦名称哦") + "\n"), 2u) << own;
            if (ui.on.all_parts) {
                EXPECT_EQ(count(own, "页眉框" + name + "的备注\n"), 2u) << own;
                EXPECT_NE(own.find("脚注" + name), std::string::npos) << own;
                EXPECT_NE(own.find("尾注" + name + "的金额"), std::string::npos) << own;
            }
        }
    }
}

// Letters that deflate cannot shrink much.
std::string noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out(size, ' ');
    for (char& c : out)
        c = static_cast<char>('a' + random() % 26);
    return out;
}

TEST(CombinedDocument, ItsNameIsCheckedAtTheFirstRow)
{
    // The rows' names fit; the combined document's, a few bytes longer, does not.
    TempDir dir;
    const std::string stem(244, 'a');
    write_docx(dir.file(stem + ".docx"), paragraph("哦名称哦"));
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦"}, {"x"}, {"y"}});
    CombinedUi ui;
    ui.word = dir.file(stem + ".docx");
    ui.excel = dir.file("数据.xlsx");
    EXPECT_FALSE(run_batch(ui));
    EXPECT_EQ(ui.lines().back(), "运行出错：合并文档的文件名“" + stem + "-全部.docx”过长，请缩短模板的文件名；"
                                 "已生成 0 个文件，第 2 行起的 2 个未生成");
    EXPECT_FALSE(fs::exists(vandrel::office::u8path(dir.file(stem + "-x.docx"))));
}

TEST(CombinedDocument, AFailedBatchLeavesNoCombinedDocument)
{
    // An older combined document stays as it was, and nothing half-written is left beside it.
    const struct {
        const char* what;
        // Data rows beyond "甲" and "乙/丙" (a name no file can have), of noise.
        std::size_t rows;
        // The size limit of every file written, or 0.
        rlim_t limit;
        std::string failure;
    } cases[] = {
        {"a row fails", 0, 0,
         "运行出错：工作表“替换信息”第 3 行的“哦名称哦”值“乙/丙”不能用作文件名：含有“/”，文件只能生成在模板所在的文件夹中；"
         "已生成 1 个文件，第 3 行起的 1 个未生成"},
        // Each document fits, with the template's image after its main part; the combined
        // document's main part fits as it is written, the image that follows it at the end does
        // not.
        {"the combined document is too large", 30, 40000,
         "运行出错：无法保存文件：<combined>（文件超过了系统允许的大小）"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Parts parts = minimal_docx(document_xml(paragraph("哦名称哦") + paragraph("哦备注哦")));
        parts.emplace_back("word/media/image1.png", noise(30000, 1));
        write_zip(dir.file("模板.docx"), parts, 0);
        std::vector<std::vector<std::string>> rows = {{"哦名称哦", "哦备注哦"}};
        for (std::size_t i = 0; i < c.rows; ++i)
            rows.push_back({"行" + std::to_string(i), noise(1500, static_cast<unsigned>(i + 2))});
        if (!c.rows)
            rows.insert(rows.end(), {{"甲", "一"}, {"乙/丙", "二"}});
        write_workbook(dir.file("数据.xlsx"), rows);
        const std::string combined = dir.file("模板-全部.docx");
        write_file(combined, "旧的合并文档");
        CombinedUi ui;
        ui.word = dir.file("模板.docx");
        ui.excel = dir.file("数据.xlsx");
        {
            std::optional<FileSizeLimit> limit;
            if (c.limit)
                limit.emplace(c.limit);
            EXPECT_FALSE(run_batch(ui)) << c.what;
        }
        const std::vector<std::string> lines = ui.lines();
        ASSERT_GE(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines[lines.size() - 2], "未生成合并文档：" + combined) << c.what;
        std::string failure = c.failure;
        if (const std::size_t at = failure.find("<combined>"); at != std::string::npos)
            failure.replace(at, 10, combined);
        EXPECT_EQ(lines.back(), failure) << c.what;
        EXPECT_EQ(read_file(combined), "旧的合并文档") << c.what;
        EXPECT_TRUE(temp_files(dir.path()).empty()) << c.what;
    }
}

// The number of pages LibreOffice lays out for each of files (in dir), from their PDFs.
std::map<std::string, int> pages(const TempDir& dir, const std::vector<std::string>& files)
{
    std::string command = "cd '" + vandrel::office::path_text(dir.path()) + "' && soffice -env:UserInstallation=file://" +
                          vandrel::office::path_text(dir.path()) + "/.lo-profile --headless --convert-to pdf";
    for (const std::string& file : files)
        command += " '" + file + "'";
    EXPECT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
    std::map<std::string, int> out;
    for (const std::string& file : files) {
        const std::string pdf = file.substr(0, file.size() - 5) + ".pdf";
        const std::string info = dir.file(pdf + ".txt");
        std::system(("pdfinfo '" + dir.file(pdf) + "' >'" + info + "' 2>&1").c_str());
        const std::string text = read_file(info);
        const std::size_t at = text.find("Pages:");
        out[file] = at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 6);
    }
    return out;
}

TEST(CombinedDocument, WithAllPartsLibreOfficeShowsEachRowsOwnHeaderAndNote)
{
    if (std::system("command -v soffice >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice (LibreOffice) or pdftotext is not installed, so nothing was read back";
    TempDir dir;
    run_with_keyed_header(dir);
    EXPECT_EQ(pages(dir, {"模板-全部.docx"}).at("模板-全部.docx"), 3);
    std::system(("pdftotext '" + dir.file("模板-全部.pdf") + "' '" + dir.file("全部.txt") + "'").c_str());
    const std::string text = read_file(dir.file("全部.txt"));
    std::size_t at = 0;
    for (const char* shown : {"甲的工资条", "甲的注", "乙的工资条", "乙的注", "丙的工资条", "丙的注"}) {
        at = text.find(shown, at);
        ASSERT_NE(at, std::string::npos) << shown << "\n" << text;
    }
    EXPECT_EQ(text.find("哦名称哦"), std::string::npos) << text;
}

TEST(CombinedDocument, ItsPagesAreTheRowsPagesInLibreOffice)
{
    if (std::system("command -v soffice >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice (LibreOffice) or pdfinfo is not installed, so no pages were counted";
    TempDir dir;
    // Two sections with the header and the footer that numbers the pages, the second in
    // landscape ending with a table; rows of one page and of several.
    const std::string references = R"(<w:headerReference w:type="default" r:id="rIdH"/>)"
                                   R"(<w:footerReference w:type="default" r:id="rIdF"/>)";
    const std::string body =
        marked_body() + paragraph("哦备注哦") + "<w:p><w:pPr><w:sectPr>" + references + a4 +
        "</w:sectPr></w:pPr></w:p>" + paragraph("第二节：哦名称哦") +
        "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc>" + paragraph("哦金额哦") + "</w:tc></w:tr></w:tbl>";
    const Parts parts = template_parts(main_part(body, "<w:sectPr>" + references +
                                                           R"(<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)"
                                                           "</w:sectPr>"));
    write_zip(dir.file("模板.docx"), parts);
    std::string long_text;
    for (int i = 0; i < 70; ++i)
        long_text += "第 " + std::to_string(i + 1) + " 行\n";
    write_workbook(dir.file("数据.xlsx"), {{"哦名称哦", "哦金额哦", "哦备注哦"},
                                           {"甲", "1", "短"},
                                           {"乙", "2", long_text},
                                           {"丙", "3", "短"},
                                           {"丁", "4", long_text + long_text}});
    CombinedUi ui;
    ui.word = dir.file("模板.docx");
    ui.excel = dir.file("数据.xlsx");
    ASSERT_TRUE(run_batch(ui)) << ui.pane;

    const std::vector<std::string> rows = {"模板-甲.docx", "模板-乙.docx", "模板-丙.docx", "模板-丁.docx"};
    std::vector<std::string> files = rows;
    files.push_back("模板-全部.docx");
    const std::map<std::string, int> counted = pages(dir, files);
    int sum = 0;
    for (const std::string& row : rows) {
        EXPECT_GE(counted.at(row), 2) << row;
        sum += counted.at(row);
    }
    EXPECT_GT(sum, 8);
    EXPECT_EQ(counted.at("模板-全部.docx"), sum);
}

} // namespace
