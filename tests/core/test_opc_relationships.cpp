/*
 * Checks how relationships parts are named and how targets are resolved against a source part,
 * then how a relationships element is read into entries and searched by kind. The first test shows
 * targets resolved relative to the source part, leading-slash targets taken from the package root,
 * and dot segments clamped at the root. It also shows valid percent escapes decoded, while a bare
 * percent sign is kept. The second test shows entries kept in document order and unknown child
 * elements skipped. Kinds come from the last segment of the type URI under either namespace, and
 * external targets are left as written.
 */
#include "office/opc_relationships.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vandrel::office;

TEST(OpcRelationships, PartsAndTargets)
{
    // An empty source stands for the package root, so its relationships live in the top-level
    // _rels folder.
    EXPECT_EQ(relationships_part(""), "_rels/.rels");
    EXPECT_EQ(relationships_part("word/document2.xml"), "word/_rels/document2.xml.rels");
    EXPECT_EQ(relationships_part("workbook.xml"), "_rels/workbook.xml.rels");

    const struct {
        std::string source;
        std::string target;
        std::string part;
    } cases[] = {
        {"", "word/document2.xml", "word/document2.xml"},
        {"", "/word/document2.xml", "word/document2.xml"},
        {"word/document2.xml", "styles.xml", "word/styles.xml"},
        {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "../customXml/item1.xml", "customXml/item1.xml"},
        {"xl/workbook.xml", "../../../x.xml", "x.xml"},
        {"xl/workbook.xml", "./worksheets//sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"", "word/%E6%AD%A3%E6%96%87.xml", "word/正文.xml"},
        {"", "word/100%.xml", "word/100%.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_target(c.source, c.target), c.part) << c.source << " -> " << c.target;
}

TEST(OpcRelationships, KindsTargetsAndExternalOnes)
{
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/hyperlink\" "
        "Target=\"http://example.com/a b\" TargetMode=\"External\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>"
        "<other/>"
        "<Relationship Id=\"rId3\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/styles\" "
        "Target=\"more.xml\"/></Relationships>"));
    const std::vector<Relationship> relationships = relationships_in(xml.document_element(), "word/document2.xml");
    ASSERT_EQ(relationships.size(), 3u);
    EXPECT_EQ(relationships[0].kind, "hyperlink");
    EXPECT_TRUE(relationships[0].external);
    EXPECT_EQ(relationships[0].target, "http://example.com/a b");
    EXPECT_EQ(relationships[2].kind, "styles");
    // more.xml is resolved beside word/document2.xml.
    EXPECT_EQ(relationships[2].target, "word/more.xml");

    // Two styles entries exist, and the first in document order is returned.
    ASSERT_NE(find_relationship(relationships, "styles"), nullptr);
    EXPECT_EQ(find_relationship(relationships, "styles")->id, "rId2");
    // An external relationship never names a part.
    EXPECT_EQ(find_relationship(relationships, "hyperlink"), nullptr);
    // No relationship of this kind is present, so the lookup yields null.
    EXPECT_EQ(find_relationship(relationships, "officeDocument"), nullptr);
}

} // namespace
