/*
 * These helpers build test workbook packages whose cells show pictures in three forms: a DISPIMG
 * formula cell backed by xl/cellimages.xml, an error cell whose vm leads through metadata and rich
 * data parts to a picture, and a drawing anchored over cells. Each helper writes its parts into
 * the Package and stores picture bytes under xl/media through add_media. The workbook-level
 * helpers also add a relationship to xl/_rels/workbook.xml.rels, so the package must already hold
 * that part, as built by workbook_package, before they run. Their media stems differ (wps, image,
 * float), so one package can take all three forms. Calling the same helper twice, however, would
 * write the same part names and relationship ids again.
 */
#pragma once
// Workbooks holding pictures the three ways writers put them in cells, written as the parts of
// the real files stand (Excel's rich values as in calamine's picture_richdata workbook, WPS's
// cell images as WPS saves them, a drawing as Excel anchors a picture over cells): small, made
// here part by part on top of workbook_package.

#include "test_xlsx_support.h"

#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vandrel::test {

// Namespace of every .rels part these helpers write.
inline constexpr std::string_view relationships_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
// Relationship type that links a part to a stored picture.
inline constexpr std::string_view image_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// The extension a picture's bytes are stored under.
inline std::string picture_extension(const std::string& bytes)
{
    // rfind(prefix, 0) == 0 is a starts-with test. Bytes starting with the JPEG start-of-image
    // marker get "jpeg", and anything unrecognised, including empty bytes, falls through to "png".
    if (bytes.rfind("\xff\xd8", 0) == 0)
        return "jpeg";
    if (bytes.rfind("GIF", 0) == 0)
        return "gif";
    if (bytes.rfind("BM", 0) == 0)
        return "bmp";
    return "png";
}

inline void add_workbook_relationship(Package& parts, const std::string& id, const std::string& type,
                                      const std::string& target)
{
    // operator[] creates an empty part if the .rels part is missing. rfind then returns npos, and
    // insert throws out_of_range, so the .rels part must already end with </Relationships>.
    std::string& rels = parts["xl/_rels/workbook.xml.rels"];
    rels.insert(rels.rfind("</Relationships>"),
                "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>");
}

// Stores bytes as xl/media/<stem>.<ext> and returns its name from xl/ ("media/<stem>.<ext>").
inline std::string add_media(Package& parts, const std::string& stem, const std::string& bytes)
{
    // The name is relative to xl/. Parts in xl/ can therefore target it as is, while parts in
    // subfolders prefix "../".
    const std::string name = "media/" + stem + "." + picture_extension(bytes);
    parts["xl/" + name] = bytes;
    return name;
}

// A cell holding WPS's cell picture id, as WPS writes it: a DISPIMG formula and its cached text.
inline std::string wps_picture_cell(const std::string& reference, const std::string& id)
{
    // The formula quotes the id plainly as element text. The cached value repeats it with &quot;
    // for the quotes.
    return "<c r=\"" + reference + "\" t=\"str\"><f>_xlfn.DISPIMG(\"" + id + "\",1)</f><v>=DISPIMG(&quot;" + id +
           "&quot;,1)</v></c>";
}

// WPS's xl/cellimages.xml with its relationships, one picture per (id, bytes).
inline void add_wps_cell_images(Package& parts, const std::vector<std::pair<std::string, std::string>>& images)
{
    std::string xml = "<etc:cellImages xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                      "xmlns:etc=\"http://www.wps.cn/officeDocument/2017/etCustomData\">";
    std::string rels = "<Relationships xmlns=\"" + std::string(relationships_ns) + "\">";
    // n counts from 1 and gives rId<n>. The picture's shape id is n + 1.
    int n = 0;
    for (const auto& [id, bytes] : images) {
        const std::string rid = "rId" + std::to_string(++n);
        // The picture's name is the id that a cell's DISPIMG formula quotes, which is what ties
        // the cell to this picture.
        xml += "<etc:cellImage><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(n + 1) + "\" name=\"" + id +
               "\" descr=\"\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
               "<xdr:blipFill><a:blip r:embed=\"" + rid + "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
               "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1270000\" cy=\"1270000\"/></a:xfrm>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic></etc:cellImage>";
        // No "../" is needed here, because cellimages.xml sits in xl/ itself.
        rels += "<Relationship Id=\"" + rid + "\" Type=\"" + std::string(image_type) + "\" Target=\"" +
                add_media(parts, "wps" + std::to_string(n), bytes) + "\"/>";
    }
    parts["xl/cellimages.xml"] = xml + "</etc:cellImages>";
    parts["xl/_rels/cellimages.xml.rels"] = rels + "</Relationships>";
    add_workbook_relationship(parts, "rIdCellImages", "http://www.wps.cn/officeDocument/2020/cellImage",
                              "cellimages.xml");
}

// A cell showing Excel's picture in a cell: an error value whose vm picks value metadata block vm.
inline std::string excel_picture_cell(const std::string& reference, std::size_t vm)
{
    // vm is 1-based: vm="1" picks the first valueMetadata block.
    return "<c r=\"" + reference + "\" t=\"e\" vm=\"" + std::to_string(vm) + "\"><v>#VALUE!</v></c>";
}

// Excel's metadata and rich data parts: cell vm i + 1 shows images[i].
inline void add_rich_value_images(Package& parts, const std::vector<std::string>& images)
{
    // For two images, a cell with vm="2" is traced as follows. It picks valueMetadata block 2,
    // whose rc v="1" picks futureMetadata block 1. That block's rvb i="1" picks rich value 1. The
    // first v of that rich value, 1, picks the second rel of richValueRel.xml, which is rId2, and
    // rId2 targets media/image2.<ext>.
    const std::string count = std::to_string(images.size());
    std::string future, values, rel_list, rvs;
    std::string rels = "<Relationships xmlns=\"" + std::string(relationships_ns) + "\">";
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string n = std::to_string(i);
        // Block i points to rich value i through its rvb element.
        future += "<bk><extLst><ext uri=\"{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}\"><xlrd:rvb i=\"" + n +
                  "\"/></ext></extLst></bk>";
        // t="1" picks the first and only metadata type, XLRICHVALUE, and v picks futureMetadata
        // block n.
        values += "<bk><rc t=\"1\" v=\"" + n + "\"/></bk>";
        rel_list += "<rel r:id=\"rId" + std::to_string(i + 1) + "\"/>";
        // Structure 0 is _localImage. The first v fills _rvRel:LocalImageIdentifier, an index into
        // richValueRel's rel list; the second v fills CalcOrigin.
        rvs += "<rv s=\"0\"><v>" + n + "</v><v>5</v></rv>";
        // "../" is prefixed because this .rels part belongs to xl/richData/richValueRel.xml.
        rels += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" + std::string(image_type) +
                "\" Target=\"" + "../" + add_media(parts, "image" + std::to_string(i + 1), images[i]) + "\"/>";
    }
    parts["xl/metadata.xml"] =
        std::string("<metadata xmlns=\"") + std::string(main_ns) +
        "\" xmlns:xlrd=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\"><metadataTypes count=\"1\">"
        "<metadataType name=\"XLRICHVALUE\" minSupportedVersion=\"120000\"/></metadataTypes>"
        "<futureMetadata name=\"XLRICHVALUE\" count=\"" + count + "\">" + future + "</futureMetadata>"
        "<valueMetadata count=\"" + count + "\">" + values + "</valueMetadata></metadata>";
    parts["xl/richData/rdrichvalue.xml"] =
        "<rvData xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\" count=\"" + count + "\">" +
        rvs + "</rvData>";
    parts["xl/richData/rdrichvaluestructure.xml"] =
        "<rvStructures xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\" count=\"1\">"
        "<s t=\"_localImage\"><k n=\"_rvRel:LocalImageIdentifier\" t=\"i\"/><k n=\"CalcOrigin\" t=\"i\"/></s>"
        "</rvStructures>";
    parts["xl/richData/richValueRel.xml"] =
        "<richValueRels xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" + rel_list +
        "</richValueRels>";
    parts["xl/richData/_rels/richValueRel.xml.rels"] = rels + "</Relationships>";
    // These workbook relationships are how a reader finds the metadata part and the three rich
    // data parts.
    add_workbook_relationship(parts, "rIdMeta", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sheetMetadata",
                              "metadata.xml");
    add_workbook_relationship(parts, "rIdRv", "http://schemas.microsoft.com/office/2017/06/relationships/rdRichValue",
                              "richData/rdrichvalue.xml");
    add_workbook_relationship(parts, "rIdRvs",
                              "http://schemas.microsoft.com/office/2017/06/relationships/rdRichValueStructure",
                              "richData/rdrichvaluestructure.xml");
    add_workbook_relationship(parts, "rIdRvRel", "http://schemas.microsoft.com/office/2022/10/relationships/richValueRel",
                              "richData/richValueRel.xml");
}

// A drawing on sheet 1 with one picture floating from each (zero-based row, column, bytes),
// anchored as Excel anchors a picture it moves with its cells. The worksheet must end with
// <drawing r:id="rIdDrawing"/> (floating_drawing_element).
inline void add_floating_pictures(Package& parts, const std::vector<std::tuple<std::size_t, std::size_t, std::string>>& pictures)
{
    std::string xml = "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    std::string rels = "<Relationships xmlns=\"" + std::string(relationships_ns) + "\">";
    int n = 0;
    for (const auto& [row, column, bytes] : pictures) {
        const std::string rid = "rId" + std::to_string(++n);
        // The lambda builds one anchor corner from a zero-based column and row, each offset 12700
        // EMU (one point) into its cell.
        const auto cell = [](std::size_t c, std::size_t r) {
            return "<xdr:col>" + std::to_string(c) + "</xdr:col><xdr:colOff>12700</xdr:colOff><xdr:row>" +
                   std::to_string(r) + "</xdr:row><xdr:rowOff>12700</xdr:rowOff>";
        };
        // Each picture spans from its cell to one column right and two rows down. editAs="oneCell"
        // makes it move with its top-left cell.
        xml += "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from>" + cell(column, row) + "</xdr:from><xdr:to>" +
               cell(column + 1, row + 2) + "</xdr:to><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(n + 1) +
               "\" name=\"Picture " + std::to_string(n) + "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/>"
               "</xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"" + rid +
               "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
               "<a:ext cx=\"304800\" cy=\"304800\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
               "</xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor>";
        // "../" is prefixed because the drawing's .rels part belongs to xl/drawings/drawing1.xml.
        rels += "<Relationship Id=\"" + rid + "\" Type=\"" + std::string(image_type) + "\" Target=\"" +
                "../" + add_media(parts, "float" + std::to_string(n), bytes) + "\"/>";
    }
    parts["xl/drawings/drawing1.xml"] = xml + "</xdr:wsDr>";
    parts["xl/drawings/_rels/drawing1.xml.rels"] = rels + "</Relationships>";
    // This overwrites any existing sheet1 .rels part, leaving rIdDrawing as its only relationship.
    parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        "<Relationships xmlns=\"" + std::string(relationships_ns) +
        "\"><Relationship Id=\"rIdDrawing\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>";
}

// Callers insert this element before </worksheet> so that sheet 1 uses the drawing written by
// add_floating_pictures.
inline constexpr std::string_view floating_drawing_element = "<drawing r:id=\"rIdDrawing\"/>";

} // namespace vandrel::test
