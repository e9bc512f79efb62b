#include "office/package_additions.h"

#include "office/docx_document.h"
#include "office/opc_relationships.h"
#include "office/zip_reader.h"
#include "office/zip_writer.h"
#include "test_docx_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vandrel;
using namespace vandrel::office;
using vandrel::test::Parts;

constexpr const char* header_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";

// A template with one header, whose content types already say what a .jpeg is.
Parts with_header()
{
    Parts parts = test::minimal_docx(test::document_xml(test::paragraph("正文")));
    parts[0].second.insert(parts[0].second.find("<Override"), R"(<Default Extension="jpeg" ContentType="image/jpeg"/>)");
    parts.emplace_back("word/_rels/document.xml.rels",
                       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                       R"(<Relationship Id="rId7" Type=")" + std::string(header_type) + R"(" Target="header1.xml"/>)"
                       R"(</Relationships>)");
    parts.emplace_back("word/header1.xml", std::string(R"(<w:hdr xmlns:w=")") + test::word_ns + R"("><w:p/></w:hdr>)");
    parts.emplace_back("word/media/image1.png", "an older picture");
    return parts;
}

// A row's copy of a template gets pictures in its main part and in a header, each with its
// relationship and content type; the template's other parts and its own file stay as they were.
TEST(PackageAdditions, PicturesInTheMainPartAndAHeader)
{
    test::TempDir dir;
    const std::string path = dir.file("模板.docx");
    test::write_zip(path, with_header());
    const DocxDocument word_template = DocxDocument::open(path);

    PackageAdditions additions(word_template.package());
    const std::string main_id = additions.add_part("word/document.xml", "word/media/image", ".png", "image/png",
                                                   image_relationship, "PNG one");
    const std::string header_id = additions.add_part("word/header1.xml", "word/media/image", ".png", "image/png",
                                                     image_relationship, "PNG two");
    const std::string photo_id = additions.add_part("word/document.xml", "word/media/image", ".jpeg", "image/jpeg",
                                                    image_relationship, "JPEG");
    // The main part's own relationships are rId7; the header has none yet.
    EXPECT_EQ(main_id, "rId8");
    EXPECT_EQ(header_id, "rId1");
    EXPECT_EQ(photo_id, "rId9");

    ZipLayout layout;
    word_template.package_with(word_template.document_xml(), {}, additions.parts(), layout);
    const std::string copy = dir.file("行.docx");
    test::write_file(copy, layout.joined());

    const Package written(copy);
    // The new parts come after the template's, named clear of the picture it has, and so do the
    // header's first relationships.
    const std::vector<std::string> names = written.names();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
              (std::vector<std::string>{"word/media/image2.png", "word/media/image3.png", "word/media/image4.jpeg",
                                        "word/_rels/header1.xml.rels"}));
    EXPECT_EQ(written.read("word/media/image2.png"), "PNG one");
    EXPECT_EQ(written.read("word/media/image1.png"), "an older picture");

    const Relationships main = Relationships::read(written, "word/document.xml");
    ASSERT_TRUE(main.parsed());
    ASSERT_EQ(main.all().size(), 3u);
    EXPECT_EQ(main.all()[0].target, "word/header1.xml");
    EXPECT_EQ(main.all()[1].id, "rId8");
    EXPECT_EQ(main.all()[1].kind, "image");
    EXPECT_EQ(main.all()[1].raw_target, "media/image2.png");
    EXPECT_EQ(main.all()[2].target, "word/media/image4.jpeg");
    const Relationships header = Relationships::read(written, "word/header1.xml");
    ASSERT_EQ(header.all().size(), 1u);
    EXPECT_EQ(header.all()[0].target, "word/media/image3.png");

    const ContentTypes types = ContentTypes::read(written);
    EXPECT_EQ(types.type_of("word/media/image2.png"), "image/png");
    EXPECT_EQ(types.type_of("word/media/image4.jpeg"), "image/jpeg");
    EXPECT_EQ(types.type_of("word/document.xml"),
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    // One Default for the new extension, none for the one the template had.
    const std::string text = written.read("[Content_Types].xml");
    EXPECT_EQ(text.find("Extension=\"png\""), text.rfind("Extension=\"png\""));
    EXPECT_EQ(text.find("Extension=\"jpeg\""), text.rfind("Extension=\"jpeg\""));

    // Without additions a copy is the template's own parts, as before.
    PackageAdditions none(word_template.package());
    EXPECT_TRUE(none.parts().empty());
    EXPECT_EQ(ZipReader(path).names().size(), 6u);
}

// An extension whose Default is another type gets an Override for the new part instead.
TEST(PackageAdditions, AnExtensionOfAnotherTypeGetsAnOverride)
{
    test::TempDir dir;
    const std::string path = dir.file("模板.docx");
    Parts parts = with_header();
    parts[0].second.insert(parts[0].second.find("<Override"), R"(<Default Extension="bin" ContentType="application/x-other"/>)");
    test::write_zip(path, parts);
    const DocxDocument word_template = DocxDocument::open(path);
    PackageAdditions additions(word_template.package());
    additions.add_part("word/header1.xml", "word/media/image", ".bin", "image/x-wmf", image_relationship, "WMF");
    const std::vector<PartXml> written = additions.parts();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1].name, "word/_rels/header1.xml.rels");
    const std::string types(written[2].xml);
    EXPECT_NE(types.find(R"(<Override PartName="/word/media/image2.bin" ContentType="image/x-wmf"/>)"),
              std::string::npos);
    EXPECT_TRUE(types.starts_with(parts[0].second.substr(0, parts[0].second.rfind("</"))));
}

} // namespace
