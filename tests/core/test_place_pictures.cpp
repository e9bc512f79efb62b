// A picture per row end to end, through vandrel-batch --pictures: each kind of template (the
// placeholder in the body, a table cell, a header, a text box, floating) with each source of a
// row's picture (a path relative to the workbook or absolute, WPS's cell picture, Excel's
// picture in a cell, a picture floating over the cell, a photo taken sideways, an empty cell, a
// missing file, a file that is no picture, also skipped past). Each document is checked as a package: the
// drawing's picture is the row's bytes through a relationship and a content type that resolve,
// fitted into the placeholder's box, and its ids are unique. The combined document likewise
// shows each row's own picture on that row's pages.

#include "office/image_info.h"
#include "office/opc_relationships.h"
#include "office/platform.h"
#include "office/zip_reader.h"
#include "test_docx_support.h"
#include "test_picture_workbooks.h"
#include "tests/support/picture_files.h"
#include "tests/support/picture_templates.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <set>
#include <sys/wait.h>

namespace {

using namespace vandrel::test;
namespace office = vandrel::office;

struct BatchRun {
    int status = -1;
    std::string out;
};

BatchRun vandrel_batch(const TempDir& dir, const std::vector<std::string>& args)
{
    std::string command = "'" + std::string(VANDREL_BIN_DIR) + "/vandrel-batch'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    const std::string out = dir.file(".out");
    const int raw = std::system((command + " >'" + out + "' 2>&1").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out)};
}

std::string text_cell(const std::string& reference, const std::string& text)
{
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// The rows of the workbook that succeed, each named after its source, and the picture each
// shows (w x h as it shows, and the bytes where they go in as they are).
struct Source {
    std::string name;
    std::string cell;
    std::uint32_t width = 0, height = 0;
    std::string bytes = {};
};

// What one document holds for its placeholder: the drawing's picture and size, or nothing.
struct Shown {
    bool drawn = false;
    std::string bytes;
    std::int64_t cx = 0, cy = 0;
};

// The drawing ids of xml, each of which must be new to ids.
void expect_new_drawing_ids(const pugi::xml_document& xml, std::set<std::string>& ids, const std::string& where)
{
    for (const pugi::xpath_node& pr : xml.select_nodes("//*[local-name()='docPr']"))
        EXPECT_TRUE(ids.insert(pr.node().attribute("id").value()).second) << where << " " << pr.node().attribute("id").value();
}

// What the placeholder drawing whose docPr is pr, in part of the package zip, shows: the
// picture its relationship leads to, which must be stored as it is under a content type that
// names its type.
Shown drawing_shown(const office::ZipReader& zip, const std::string& part, pugi::xml_node pr)
{
    Shown out;
    out.drawn = true;
    const pugi::xml_node frame = pr.parent();
    out.cx = frame.child("wp:extent").attribute("cx").as_llong();
    out.cy = frame.child("wp:extent").attribute("cy").as_llong();
    const pugi::xml_node ext = frame.select_node(".//*[local-name()='spPr']/*[local-name()='xfrm']/*[local-name()='ext']").node();
    EXPECT_EQ(ext.attribute("cx").as_llong(), out.cx);
    EXPECT_EQ(ext.attribute("cy").as_llong(), out.cy);
    const std::string id = frame.select_node(".//*[local-name()='blip']").node().attribute("r:embed").value();
    pugi::xml_document rels;
    const std::string rels_text = zip.read(office::relationships_part(part));
    rels.load_string(rels_text.c_str());
    const pugi::xml_node rel = rels.select_node(("//*[@Id='" + id + "']").c_str()).node();
    EXPECT_EQ(std::string(rel.attribute("Type").value()), image_relationship_type) << part << " " << id;
    const std::string target = office::resolve_target(part, rel.attribute("Target").value());
    out.bytes = zip.read(target);
    // A picture is compressed already: its part is stored as it is.
    EXPECT_EQ(zip.stored(static_cast<std::size_t>(zip.index_of(target))).method, office::ZipEntry::stored_method);
    // The content types name the picture's type, by its extension or the part itself.
    const std::string types = zip.read("[Content_Types].xml");
    const std::string extension = target.substr(target.rfind('.') + 1);
    const std::string type(office::image_content_type(office::read_image_info(out.bytes).format));
    EXPECT_TRUE(types.find("Extension=\"" + extension + "\" ContentType=\"" + type + "\"") != std::string::npos ||
                types.find("PartName=\"/" + target + "\" ContentType=\"" + type + "\"") != std::string::npos)
        << types;
    return out;
}

Shown shown_in(const std::string& path, const std::string& part)
{
    const office::ZipReader zip(path);
    pugi::xml_document xml;
    const std::string text = zip.read(part);
    EXPECT_TRUE(xml.load_string(text.c_str()));
    // Every drawing id once.
    std::set<std::string> ids;
    expect_new_drawing_ids(xml, ids, path);
    const pugi::xpath_node pr = xml.select_node("//*[local-name()='docPr'][@descr='哦照片哦']");
    if (!pr)
        return {};
    return drawing_shown(zip, part, pr.node());
}

// Whether source shows in 1 x 1 inch, as it must: its own bytes, where given, and its size
// fitted inside the box, touching it on two sides.
void expect_fitted(const Shown& shown, const Source& source)
{
    if (!source.bytes.empty()) {
        EXPECT_EQ(shown.bytes, source.bytes);
    }
    const office::ImageInfo info = office::read_image_info(shown.bytes);
    EXPECT_EQ(info.width, source.width);
    EXPECT_EQ(info.height, source.height);
    EXPECT_EQ(info.orientation, 1);
    const std::int64_t wide = source.width >= source.height ? inch : inch * source.width / source.height;
    const std::int64_t tall = source.height >= source.width ? inch : inch * source.height / source.width;
    EXPECT_NEAR(shown.cx, wide, 1);
    EXPECT_NEAR(shown.cy, tall, 1);
}

class PlacePictures : public ::testing::TestWithParam<int> {};

TEST_P(PlacePictures, EachSourceShowsItsPictureFittedIntoThePlaceholder)
{
    const auto place = static_cast<PicturePlace>(GetParam());
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "照片");
    const std::string docx = dir.file("证书.docx");
    write_package(docx, picture_template(place));

    std::vector<Source> sources = {
        {"相对路径", text_cell("B2", "照片/张三.png"), 200, 100, png_picture(200, 100)},
        {"绝对路径", text_cell("B3", dir.file("照片/李四.gif")), 50, 100, gif_picture(50, 100)},
        {"WPS", wps_picture_cell("B4", "ID_WPS1"), 30, 60, png_picture(30, 60)},
        {"Excel", excel_picture_cell("B5", 1), 64, 48, jpeg_picture(64, 48)},
        {"浮动", "", 40, 40, bmp_picture(40, 40)},
        {"横拍", text_cell("B7", "照片\\横拍.jpg"), 30, 40, ""},
        {"空", "", 0, 0, ""},
    };
    write_file(dir.file("照片/张三.png"), sources[0].bytes);
    write_file(dir.file("照片/李四.gif"), sources[1].bytes);
    write_file(dir.file("照片/横拍.jpg"), jpeg_picture(40, 30, 6));
    write_file(dir.file("照片/坏.png"), "不是图片");

    const auto workbook = [&](const std::vector<Source>& rows_of, const std::string& name) {
        std::string rows = "<row r=\"1\">" + text_cell("A1", "哦名称哦") + text_cell("B1", "哦照片哦") + "</row>";
        for (std::size_t i = 0; i < rows_of.size(); ++i)
            rows += "<row r=\"" + std::to_string(i + 2) + "\">" + text_cell("A" + std::to_string(i + 2), rows_of[i].name) +
                    rows_of[i].cell + "</row>";
        std::string sheet = worksheet(rows);
        sheet.insert(sheet.rfind("</worksheet>"), floating_drawing_element);
        Package parts = workbook_package({{"替换信息", sheet}});
        add_wps_cell_images(parts, {{"ID_WPS1", sources[2].bytes}});
        add_rich_value_images(parts, {sources[3].bytes});
        add_floating_pictures(parts, {{5, 1, sources[4].bytes}});
        write_package(dir.file(name), parts);
        return dir.file(name);
    };
    // Eight rows at once: the rows' threads add their pictures to one template.
    const BatchRun run =
        vandrel_batch(dir, {"--pictures", "--all-parts", "--jobs", "8", docx, workbook(sources, "名单.xlsx")});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("提示：工作表“替换信息”第 8 行没有“哦照片哦”的图片"), std::string::npos) << run.out;
    if (place == PicturePlace::body) {
        // With some rows chosen, the hint speaks of those rows only.
        for (const auto& [rows, hinted] : {std::pair{"2-7", false}, std::pair{"3,8", true}}) {
            const BatchRun some = vandrel_batch(dir, {"--pictures", "--rows", rows, docx, dir.file("名单.xlsx")});
            ASSERT_EQ(some.status, 0) << some.out;
            EXPECT_EQ(some.out.find("没有“哦照片哦”的图片") != std::string::npos, hinted) << rows << some.out;
        }
    }

    const std::string part = place == PicturePlace::header ? "word/header1.xml" : "word/document.xml";
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        const Shown shown = shown_in(dir.file("证书-" + source.name + ".docx"), part);
        EXPECT_EQ(shown.drawn, source.width != 0);
        if (shown.drawn)
            expect_fitted(shown, source);
    }

    // A missing file and a file that is no picture each stop the batch at their row, named
    // with the key and the path as written.
    const std::pair<std::string, std::string> failing[] = {
        {"照片/王五.jpg", "运行出错：工作表“替换信息”第 3 行“哦照片哦”列的图片“照片/王五.jpg”找不到"},
        {"照片/坏.png", "运行出错：工作表“替换信息”第 3 行“哦照片哦”列的图片“照片/坏.png”不能使用：它不是图片文件"},
    };
    for (const auto& [path, message] : failing) {
        const BatchRun failed = vandrel_batch(
            dir, {"--pictures", "--all-parts", docx,
                  workbook({sources[0], {"坏行", text_cell("B3", path)}}, "坏名单.xlsx")});
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.out.find(message), std::string::npos) << failed.out;
        EXPECT_TRUE(std::filesystem::exists(office::u8path(dir.file("证书-相对路径.docx"))));
        EXPECT_FALSE(std::filesystem::exists(office::u8path(dir.file("证书-坏行.docx"))));
        // Past it with --keep-going: that row alone is skipped, the row after it is made.
        const BatchRun skipped = vandrel_batch(
            dir, {"--pictures", "--all-parts", "--keep-going", docx,
                  workbook({sources[0], {"坏行", text_cell("B3", path), 0, 0, ""},
                            {"后行", text_cell("B4", "照片/张三.png"), 0, 0, ""}},
                           "跳过.xlsx")});
        EXPECT_EQ(skipped.status, 1);
        const std::string row_message = "运行出错：第 3 行" + message.substr(message.find("“哦照片哦”"));
        EXPECT_NE(skipped.out.find(row_message), std::string::npos) << skipped.out;
        EXPECT_NE(skipped.out.find("（已跳过这一行）"), std::string::npos) << skipped.out;
        EXPECT_NE(skipped.out.find("运行出错：已生成 2 个文件，第 3 行未生成"), std::string::npos) << skipped.out;
        EXPECT_FALSE(std::filesystem::exists(office::u8path(dir.file("证书-坏行.docx"))));
        EXPECT_EQ(shown_in(dir.file("证书-后行.docx"), part).bytes, sources[0].bytes);
        std::filesystem::remove(office::u8path(dir.file("证书-后行.docx")));
    }
}

std::string template_name(const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"Body", "Cell", "Header", "TextBox", "Floating"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Templates, PlacePictures, ::testing::Range(0, 5), template_name);

// What each row's copy in the combined document at path shows for its placeholder: in the main
// part, the drawings from the row's paragraph "证书：…" up to the next row's; in a header, those
// of the header its section leads to. On the way, every drawing id of the parts shown is once
// in them, and every picture resolves as in a row's own document.
std::vector<std::vector<Shown>> combined_shown(const std::string& path, bool header)
{
    const office::ZipReader zip(path);
    const std::string main = "word/document.xml";
    pugi::xml_document xml;
    const std::string text = zip.read(main);
    EXPECT_TRUE(xml.load_string(text.c_str()));
    std::set<std::string> ids;
    expect_new_drawing_ids(xml, ids, main);
    std::vector<std::vector<Shown>> rows;
    const char* placeholder = ".//*[local-name()='docPr'][@descr='哦照片哦']";
    if (!header) {
        for (const pugi::xml_node n : xml.document_element().child("w:body").children()) {
            const pugi::xpath_node t = n.select_node("./w:r/w:t");
            if (t && std::string(t.node().text().get()).starts_with("证书："))
                rows.emplace_back();
            for (const pugi::xpath_node& pr : n.select_nodes(placeholder)) {
                EXPECT_FALSE(rows.empty());
                if (!rows.empty())
                    rows.back().push_back(drawing_shown(zip, main, pr.node()));
            }
        }
        return rows;
    }
    pugi::xml_document rels;
    const std::string rels_text = zip.read(office::relationships_part(main));
    rels.load_string(rels_text.c_str());
    for (const pugi::xpath_node& reference : xml.select_nodes("//w:sectPr/w:headerReference")) {
        const std::string id = reference.node().attribute("r:id").value();
        const pugi::xml_node rel = rels.select_node(("//*[@Id='" + id + "']").c_str()).node();
        const std::string part = office::resolve_target(main, rel.attribute("Target").value());
        pugi::xml_document header_xml;
        const std::string header_text = zip.read(part);
        EXPECT_TRUE(header_xml.load_string(header_text.c_str()));
        expect_new_drawing_ids(header_xml, ids, part);
        std::vector<Shown>& row = rows.emplace_back();
        for (const pugi::xpath_node& pr : header_xml.select_nodes(placeholder))
            row.push_back(drawing_shown(zip, part, pr.node()));
    }
    return rows;
}

class CombinedPictures : public ::testing::TestWithParam<int> {};

// Five rows, so that the rows between the first and the last are made the combined document's
// quicker way: a file of its own, the same file as another row, an empty value.
TEST_P(CombinedPictures, EachRowsCopyShowsItsOwnPicture)
{
    static constexpr PicturePlace places[] = {PicturePlace::body, PicturePlace::cell, PicturePlace::header,
                                              PicturePlace::floating, PicturePlace::text_box};
    const PicturePlace place = places[GetParam()];
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "照片");
    const std::string docx = dir.file("证书.docx");
    write_package(docx, picture_template(place));
    const Source own{"甲", "照片/甲.png", 200, 100, png_picture(200, 100)};
    const Source later{"丁", "照片/丁.gif", 50, 100, gif_picture(50, 100)};
    const Source last{"戊", "照片/戊.jpg", 64, 48, jpeg_picture(64, 48)};
    for (const Source& source : {own, later, last})
        write_file(dir.file(source.cell), source.bytes);
    const Source same{"乙", own.cell, own.width, own.height, own.bytes};
    const Source empty{"丙", "", 0, 0, ""};
    const std::vector<Source> rows = {own, same, empty, later, last};
    std::vector<std::vector<std::string>> cells = {{"哦名称哦", "哦照片哦"}};
    for (const Source& source : rows)
        cells.push_back({source.name, source.cell});
    write_workbook(dir.file("名单.xlsx"), cells);

    std::vector<std::string> args = {"--pictures", "--combined", "--jobs", "4"};
    if (place == PicturePlace::header || place == PicturePlace::text_box)
        args.push_back("--all-parts");
    args.insert(args.end(), {docx, dir.file("名单.xlsx")});
    const BatchRun run = vandrel_batch(dir, args);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("合并文档中暂不放"), std::string::npos) << run.out;

    const std::vector<std::vector<Shown>> shown = combined_shown(dir.file("证书-全部.docx"), place == PicturePlace::header);
    ASSERT_EQ(shown.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        ASSERT_EQ(shown[i].size(), rows[i].width == 0 ? 0u : 1u);
        if (!shown[i].empty())
            expect_fitted(shown[i].front(), rows[i]);
    }
    // The rows' own documents are as without the combined document.
    EXPECT_EQ(shown_in(dir.file("证书-乙.docx"), place == PicturePlace::header ? "word/header1.xml" : "word/document.xml").bytes,
              own.bytes);
}

std::string combined_place_name(const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"Body", "Cell", "Header", "Floating", "TextBox"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Templates, CombinedPictures, ::testing::Range(0, 5), combined_place_name);

// With the option off, the template's pictures stay as they are, and a hint names the option.
TEST(PlacePictures, OffLeavesThePlaceholderAndSaysWhichOptionWouldFillIt)
{
    TempDir dir;
    const std::string docx = dir.file("证书.docx");
    const Parts parts = picture_template(PicturePlace::cell);
    write_package(docx, parts);
    const std::string xlsx = dir.file("名单.xlsx");
    write_workbook(xlsx, {{"哦名称哦", "哦照片哦"}, {"张三", "照片/张三.jpg"}});
    const BatchRun run = vandrel_batch(dir, {docx, xlsx});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("提示：模板中替换文字为“哦照片哦”的图片不会换成各行的图片；可在菜单“选项”中打开“替换图片”（vandrel-batch：--pictures）"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("模板中没有这些关键字"), std::string::npos) << run.out;
    EXPECT_EQ(part(dir.file("证书-张三.docx"), "word/media/placeholder.png"), parts.back().second);
}

} // namespace
