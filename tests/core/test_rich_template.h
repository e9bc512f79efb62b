#pragma once
// A template body that holds every shape the compiled template and the parallel batch must
// handle alike; shared by their tests.

#include "test_docx_support.h"

#include <string>

namespace vandrel::test {

// Keys in runs and cells, a key split over runs, a hyperlink, a run with a tab and a break,
// a paragraph without runs, cells spanning columns and rows, a nested table, a cell without keys.
inline std::string rich_body()
{
    const std::string cell_no_key = "<w:tc><w:p><w:r><w:t>没有关键字</w:t></w:r></w:p></w:tc>";
    return paragraph("尊敬的哦名称哦（先生/女士）") +
           paragraph({{"<w:b/>", "金额：哦金"}, {"<w:i/>", "额哦"}}) +
           "<w:p/>" +
           paragraph({{"", "前\t哦金额哦\n后"}, {"<w:b/>", "哦备注哦"}, {"", "无关"}}) +
           "<w:p><w:hyperlink><w:r><w:t>哦名称哦</w:t></w:r></w:hyperlink><w:r><w:t>哦名称哦</w:t></w:r></w:p>" +
           "<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>"
           "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"3\"/></w:tcPr><w:p><w:r><w:t>合计哦金额哦</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" + paragraph("哦备注哦") + "</w:tc>" +
           cell_no_key +
           "<w:tc><w:p><w:r><w:t>哦名</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>称哦</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>" + cell_no_key +
           "<w:tc>" + paragraph("外哦名称哦") +
           "<w:tbl><w:tr><w:tc>" + paragraph("内哦名称哦") + "</w:tc></w:tr></w:tbl>" + paragraph("") + "</w:tc></w:tr>"
           "</w:tbl>" +
           paragraph("表后哦名称哦") +
           "<w:tbl><w:tr>" + cell_no_key + "</w:tr></w:tbl>";
}

// A part of another kind than the main part: root element root (hdr, ftr, footnotes, ...)
// holding inner.
inline std::string word_part(const std::string& root, const std::string& inner)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "<w:" + root +
           " xmlns:w=\"" + word_ns + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
           inner + "</w:" + root + ">";
}

// A text box as Word writes one: DrawingML with a VML copy for older readers, each holding the
// paragraphs of box.
inline std::string text_box_run(const std::string& box)
{
    return "<w:r><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
           "<mc:Choice Requires=\"wps\"><w:drawing><wp:anchor xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
           "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData>"
           "<wps:wsp xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:txbx><w:txbxContent>" +
           box + "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
                 "<mc:Fallback><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:textbox><w:txbxContent>" +
           box + "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

// A package with keys in every place substitution may read and in those it never reads: the
// body, its hyperlinks, content controls (run and block), a text box, a nested table, two
// headers (one with a text box), a footer, a footnote and an endnote; a comment, a field and a
// tracked insertion.
inline Parts rich_parts()
{
    const std::string tbl = "<w:tbl><w:tblGrid><w:gridCol/></w:tblGrid><w:tr><w:tc>";
    const std::string end_tbl = "</w:tc></w:tr></w:tbl>";
    const std::string body =
        paragraph("正文哦名称哦") +
        "<w:p><w:r><w:t>链接：</w:t></w:r><w:hyperlink r:id=\"rId9\"><w:r><w:t>哦名称哦</w:t></w:r></w:hyperlink>"
        "<w:sdt><w:sdtPr/><w:sdtContent><w:r><w:t>控件哦金额哦</w:t></w:r></w:sdtContent></w:sdt></w:p>" +
        "<w:sdt><w:sdtPr/><w:sdtContent>" + paragraph("块控件哦备注哦") + tbl + paragraph("控件表格哦金额哦") + end_tbl +
        "</w:sdtContent></w:sdt>" +
        "<w:p><w:r><w:t>框前</w:t></w:r>" + text_box_run(paragraph("框内哦名称哦")) + "</w:p>" +
        tbl + paragraph("外层无键") + tbl + paragraph("内层哦金额哦") + end_tbl + "<w:p/>" + end_tbl +
        "<w:p><w:fldSimple w:instr=\"TITLE\"><w:r><w:t>域哦名称哦</w:t></w:r></w:fldSimple>"
        "<w:ins w:id=\"1\" w:author=\"a\"><w:r><w:t>修订哦名称哦</w:t></w:r></w:ins></w:p>" +
        "<w:p><w:commentRangeStart w:id=\"0\"/><w:r><w:t>有批注</w:t></w:r><w:commentRangeEnd w:id=\"0\"/></w:p>";
    const std::string rels =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header2.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="footer1.xml"/>)"
        R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml"/>)"
        R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes" Target="endnotes.xml"/>)"
        R"(<Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/>)"
        R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
        R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.com/" TargetMode="External"/>)"
        R"(</Relationships>)";
    Parts parts = minimal_docx(document_xml(body));
    parts.insert(parts.end(), {
        {"word/_rels/document.xml.rels", rels},
        {"word/styles.xml", word_part("styles", "")},
        {"word/footer1.xml", word_part("ftr", paragraph({{"", "第 1 页 哦名"}, {"", "称哦"}}))},
        {"word/header2.xml", word_part("hdr", paragraph("首页页眉") + "<w:p>" + text_box_run(paragraph("页眉框哦备注哦")) + "</w:p>")},
        {"word/header1.xml", word_part("hdr", paragraph("页眉哦名称哦") + tbl + paragraph("页眉表格哦金额哦") + end_tbl)},
        {"word/footnotes.xml", word_part("footnotes", "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
                                                      "<w:footnote w:id=\"1\">" + paragraph("脚注哦名称哦") + "</w:footnote>")},
        {"word/endnotes.xml", word_part("endnotes", "<w:endnote w:id=\"1\">" + paragraph("尾注哦金额哦") + "</w:endnote>")},
        {"word/comments.xml", word_part("comments", "<w:comment w:id=\"0\">" + paragraph("批注哦名称哦") + "</w:comment>")},
    });
    return parts;
}

} // namespace vandrel::test
