// The placeholder pictures of a template: found by their alt text in each place one can stand,
// and replaced in the part's XML by a row's picture fitted into their box, or left out.

#include "batch/picture_placeholders.h"

#include "test_docx_support.h"
#include "tests/support/picture_templates.h"

#include <gtest/gtest.h>

namespace {

using namespace vandrel::test;
using vandrel::Options;
using vandrel::PicturePlaceholders;
using vandrel::PlacedPicture;
using vandrel::replace_dict;
using vandrel::office::DocxDocument;

// One row for the templates: 哦照片哦 holds a relative picture path, and 哦名称哦 is a text key that
// keys() below must not list.
replace_dict photo_row()
{
    replace_dict row;
    row.set("哦名称哦", "张三");
    row.set("哦照片哦", "照片/张三.jpg");
    return row;
}

// Every test loads the template's text parts here before any PicturePlaceholders is built on the
// document.
DocxDocument loaded(const Parts& parts)
{
    DocxDocument document = DocxDocument::from_parts(parts);
    document.load_text_parts();
    return document;
}

TEST(PicturePlaceholders, EachPlaceTakesTheRowsPictureFittedIntoItsBox)
{
    // Runs through the five PicturePlace values in order, and picture_places names each one in the
    // failure trace.
    for (int p = 0; p < 5; ++p) {
        const auto place = static_cast<PicturePlace>(p);
        SCOPED_TRACE(picture_places[p]);
        const DocxDocument document = loaded(picture_template(place));
        Options options;
        // Header and text box placeholders are found only with all_parts on, as the next test
        // checks.
        options.all_parts = true;
        const PicturePlaceholders placeholders(document, photo_row(), options);
        // The header template alone keeps its placeholder outside the main part.
        const std::string part = place == PicturePlace::header ? "word/header1.xml" : "word/document.xml";
        EXPECT_EQ(placeholders.keys(), std::vector<std::string>{"哦照片哦"});
        EXPECT_EQ(placeholders.parts(), std::vector<std::string>{part});

        const std::string xml = part == "word/document.xml" ? document.document_xml() : document.part_xml(part);
        // 200 x 100 pixels in a 1 x 1 inch box: 1 x 0.5 inch.
        std::string filled = xml;
        // A 2:1 picture in a 914400 x 914400 EMU box: the width fills the box and the height is
        // 914400 * 100 / 200 = 457200; both the inline extent and the shape's a:ext take these
        // values.
        placeholders.place(part, filled, {PlacedPicture{"rIdRow2", 200, 100}});
        EXPECT_EQ(count(filled, "r:embed=\"rIdRow2\""), 1u);
        EXPECT_EQ(count(filled, "rIdPlaceholder"), 0u);
        EXPECT_EQ(count(filled, "<wp:extent cx=\"914400\" cy=\"457200\"/>"), 1u);
        EXPECT_EQ(count(filled, "<a:ext cx=\"914400\" cy=\"457200\"/>"), 1u);
        // The template picture's own extensions go with it; its alt text and id stay.
        EXPECT_EQ(count(filled, "useLocalDpi"), 0u);
        EXPECT_EQ(count(filled, "descr=\"哦照片哦\""), 1u);
        // The edited string must still parse as XML.
        pugi::xml_document reparsed;
        EXPECT_TRUE(reparsed.load_string(filled.c_str()));

        // No picture for the row: the drawing goes, the paragraph or cell and the text box stay.
        std::string left_out = xml;
        // A default PlacedPicture stands for a row that has no picture.
        placeholders.place(part, left_out, {PlacedPicture{}});
        EXPECT_EQ(count(left_out, "descr=\"哦照片哦\""), 0u);
        // Exactly one drawing goes, so any other drawing the template holds stays.
        EXPECT_EQ(count(left_out, "<w:drawing>"), count(xml, "<w:drawing>") - 1);
        EXPECT_EQ(count(left_out, "<w:tc>"), count(xml, "<w:tc>"));
        EXPECT_EQ(count(left_out, "文本框"), count(xml, "文本框"));
    }
}

TEST(PicturePlaceholders, HeadersAndTextBoxesNeedAllParts)
{
    for (int p = 0; p < 5; ++p) {
        const auto place = static_cast<PicturePlace>(p);
        SCOPED_TRACE(picture_places[p]);
        const DocxDocument document = loaded(picture_template(place));
        const PicturePlaceholders placeholders(document, photo_row(), Options{});
        // With all_parts off, only the header and text box templates yield no placeholder.
        EXPECT_EQ(placeholders.empty(), place == PicturePlace::header || place == PicturePlace::text_box);
        // The hint sees them all, wherever they stand.
        EXPECT_EQ(vandrel::keys_of_pictures(document, photo_row()), std::vector<std::string>{"哦照片哦"});
    }
}

TEST(PicturePlaceholders, TheAltTextMustBeExactlyAKeyTheTitleWhereDescrIsEmpty)
{
    struct Case {
        std::string docpr_alt;
        bool placeholder;
    };
    // The cases pin down these rules: a non-empty descr decides alone, even against a matching
    // title; an empty or absent descr falls back to title; a trailing space or any prefix stops
    // the match.
    const Case cases[] = {
        {"descr=\"哦照片哦\"", true},
        {"descr=\"\" title=\"哦照片哦\"", true},
        {"title=\"哦照片哦\"", true},
        {"descr=\"证件照\" title=\"哦照片哦\"", false},
        {"descr=\"哦照片哦 \"", false},
        {"descr=\"照片：哦照片哦\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.docpr_alt);
        Parts parts = picture_template(PicturePlace::body, "ALT");
        // This is the part holding the placeholder's docPr, built with descr="ALT" so each case
        // can swap that attribute.
        std::string& document = parts[2].second;
        // If descr="ALT" is missing, std::string::replace throws out_of_range, and the case fails.
        document.replace(document.find("descr=\"ALT\""), std::string("descr=\"ALT\"").size(), c.docpr_alt);
        const DocxDocument template_document = loaded(parts);
        EXPECT_EQ(PicturePlaceholders(template_document, photo_row(), Options{}).empty(), !c.placeholder);
    }
}

TEST(PicturePlaceholders, FittedKeepsProportionsInsideTheBox)
{
    using Fit = std::pair<std::int64_t, std::int64_t>;
    // The wider side fills the box: 200:100 gives a full inch by half an inch.
    EXPECT_EQ(PicturePlaceholders::fitted(200, 100, inch, inch), Fit(inch, inch / 2));
    EXPECT_EQ(PicturePlaceholders::fitted(100, 200, inch, inch), Fit(inch / 2, inch));
    // The picture has the box's own 3:4 proportion, so both sides fill it exactly.
    EXPECT_EQ(PicturePlaceholders::fitted(300, 400, 1080000, 1440000), Fit(1080000, 1440000));
    // 1000 * 1 / 3 = 333.33 is cut to 333, not rounded.
    EXPECT_EQ(PicturePlaceholders::fitted(3, 1, 1000, 1000), Fit(1000, 333));
    // 1000 * 1 / 100000 = 0.01 would truncate to 0, but the expected width is 1.
    EXPECT_EQ(PicturePlaceholders::fitted(1, 100000, 1000, 1000), Fit(1, 1000));
}

} // namespace
