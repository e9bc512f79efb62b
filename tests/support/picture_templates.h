/*
 * Builds the parts of minimal Word packages that each hold one placeholder picture, so tests can
 * check how it is found and replaced in every place it can appear. picture_drawing writes the
 * inline or anchored drawing markup, and text_box wraps a paragraph in an anchored text-box shape.
 * picture_template puts either of them in the body, a table cell, a text box or the header, beside
 * a lead paragraph. It then returns the whole package as Parts, ready for write_package. The
 * picture's relationship Id, rIdPlaceholder, is shared by the drawing markup and the relationship
 * part, so the two must stay in step.
 */
#pragma once
// Templates with a placeholder picture (alt text 哦照片哦 unless told) in each place one can
// stand: a body paragraph, a top-level table cell, a header, a text box, and floating over the
// body; the picture a 1 x 1 inch grey PNG, as Word saves a picture inserted there.

#include "tests/support/package_builder.h"
#include "tests/support/picture_files.h"

#include <cstdint>
#include <string>

namespace vandrel::test {

// The five places a placeholder can stand. picture_template switches on them.
enum class PicturePlace { body, cell, header, text_box, floating };

// One name per PicturePlace, in enum order, so a place converted to an index finds its name. Both
// lists must grow together.
inline constexpr const char* picture_places[] = {"body", "cell", "header", "text box", "floating"};

// English Metric Units per inch, the unit of DrawingML extents. The default box is therefore 1 × 1
// inch.
inline constexpr std::int64_t inch = 914400;

// The WordprocessingML namespace. It is bound to w on the document and header roots.
inline constexpr const char* wordprocessing_ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A picture drawing whose alt text is alt, of box cx x cy EMU, showing relationship rid; inline,
// or floating (anchored to the paragraph) where anchored.
inline std::string picture_drawing(const std::string& alt, int id, bool anchored = false, std::int64_t cx = inch,
                                   std::int64_t cy = inch, const std::string& rid = "rIdPlaceholder")
{
    // The drawing box. The same cx and cy are written again into the picture's own transform
    // below, so the two always agree.
    const std::string extent = "<wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
                               "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>";
    // descr on docPr is the alt text a placeholder is recognised by. alt is inserted as it is, so
    // it must already be valid attribute text. The blip's r:embed names the relationship that
    // points at the picture part.
    const std::string rest =
        "<wp:docPr id=\"" + std::to_string(id) + "\" name=\"图片 " + std::to_string(id) + "\" descr=\"" + alt +
        "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
        "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"placeholder.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>"
        "<a:blip r:embed=\"" + rid + "\"><a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\">"
        "<a14:useLocalDpi xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" val=\"0\"/></a:ext>"
        "</a:extLst></a:blip><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
        "<a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"rect\">"
        "<a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>";
    // An inline picture flows with the text of its paragraph.
    if (!anchored)
        return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">" + extent + rest +
               "</wp:inline></w:drawing></w:r>";
    // A floating picture is anchored to its paragraph: 3600000 EMU right of the column and level
    // with the paragraph, with text wrapping round both sides.
    return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
           "relativeHeight=\"251659264\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
           "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>3600000</wp:posOffset>"
           "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>" +
           extent + "<wp:wrapSquare wrapText=\"bothSides\"/>" + rest + "</wp:anchor></w:drawing></w:r>";
}

// A text box (a Word 2010 shape) holding paragraph_xml.
inline std::string text_box(const std::string& paragraph_xml, int id)
{
    // The text box is a 2743200 × 1828800 EMU anchored shape, which is 3 × 2 inches, with a black
    // outline. paragraph_xml must be whole paragraphs, since it goes straight into w:txbxContent.
    return "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
           "relativeHeight=\"251660288\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
           "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset>"
           "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
           "<wp:extent cx=\"2743200\" cy=\"1828800\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"
           "<wp:wrapSquare wrapText=\"bothSides\"/><wp:docPr id=\"" + std::to_string(id) + "\" name=\"文本框 " +
           std::to_string(id) + "\"/><wp:cNvGraphicFramePr/><a:graphic><a:graphicData "
           "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:cNvSpPr txBox=\"1\"/>"
           "<wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2743200\" cy=\"1828800\"/></a:xfrm>"
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:ln><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:ln>"
           "</wps:spPr><wps:txbx><w:txbxContent>" + paragraph_xml +
           "</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
}

// Prefixes used by the drawing and shape markup, declared on each root that can hold a drawing. w
// is declared separately, next to them.
inline constexpr const char* drawing_namespaces =
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The relationship type a picture part is linked by.
inline constexpr const char* image_relationship_type =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// The parts of a template with the placeholder in place, a paragraph "证书：哦名称哦" before it,
// and body_extra after.
inline Parts picture_template(PicturePlace place, const std::string& alt = "哦照片哦", const std::string& body_extra = "")
{
    // One placeholder with drawing id 7. It is anchored only for the floating place. The text box
    // takes id 8, so the two ids never clash.
    const std::string placeholder = picture_drawing(alt, 7, place == PicturePlace::floating);
    // A lead paragraph with a text placeholder always comes first, so every template also has text
    // to replace.
    std::string body = "<w:p><w:r><w:t>证书：哦名称哦</w:t></w:r></w:p>";
    switch (place) {
    case PicturePlace::body:
    case PicturePlace::floating:
        body += "<w:p>" + placeholder + "</w:p>";
        break;
    case PicturePlace::cell:
        // A one-row table of two 3000-twip columns: a label in the first cell and the placeholder
        // in the second.
        body += "<w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r>"
                "<w:t>照片</w:t></w:r></w:p></w:tc><w:tc><w:p>" + placeholder + "</w:p></w:tc></w:tr></w:tbl>";
        break;
    case PicturePlace::text_box:
        // The placeholder sits in a paragraph inside the text box, which is itself in a body
        // paragraph.
        body += "<w:p>" + text_box("<w:p>" + placeholder + "</w:p>", 8) + "</w:p>";
        break;
    // The body gets no picture here; the placeholder goes into header1.xml instead.
    case PicturePlace::header:
        break;
    }
    // body_extra is raw body markup. It lands after the placeholder and before sectPr, so it must
    // be whole block-level elements.
    body += body_extra;
    const bool header = place == PicturePlace::header;
    // An A4 page (11906 × 16838 twips) with 1-inch margins. The header is only referenced from
    // sectPr when it holds the placeholder.
    const std::string document =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"") + wordprocessing_ns +
        "\"" + drawing_namespaces + "><w:body>" + body + "<w:sectPr>" +
        (header ? "<w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/>" : "") +
        "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
        "w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    const std::string rels_head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The link from rIdPlaceholder to the picture part. It goes in the relationships of whichever
    // part holds the placeholder, since each part resolves Ids against its own relationship part.
    const std::string image = std::string("<Relationship Id=\"rIdPlaceholder\" Type=\"") + image_relationship_type +
                              "\" Target=\"media/placeholder.png\"/>";
    // Parts are packed in this order. header1.xml and its relationship from the document are
    // always present, even when sectPr does not reference the header, and then the header holds
    // only the text 页眉.
    Parts parts = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         "\n"
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Default Extension="png" ContentType="image/png"/>)"
         R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
         R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)"
         R"(</Types>)"},
        {"_rels/.rels",
         rels_head +
             R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
             "</Relationships>"},
        {"word/document.xml", document},
        {"word/_rels/document.xml.rels",
         rels_head + (header ? "" : image) +
             R"(<Relationship Id="rIdHeader" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)"
             "</Relationships>"},
        {"word/header1.xml",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:hdr xmlns:w=\"") + wordprocessing_ns + "\"" +
             drawing_namespaces + "><w:p>" + (header ? placeholder : "<w:r><w:t>页眉</w:t></w:r>") + "</w:p></w:hdr>"},
        {"word/media/placeholder.png", png_picture(8, 8)},
    };
    // Only a header holding the placeholder needs its own relationship part, so that its
    // rIdPlaceholder resolves there.
    if (header)
        parts.push_back({"word/_rels/header1.xml.rels", rels_head + image + "</Relationships>"});
    return parts;
}

} // namespace vandrel::test
