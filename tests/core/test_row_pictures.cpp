// Each row's picture for a placeholder key: from the workbook's own pictures in the row's cell,
// else from the file the cell's text names; what is refused, and how the failure names the row,
// the key and the path as written.

#include "batch/row_pictures.h"

#include "office/failure.h"
#include "office/platform.h"
#include "test_docx_support.h"
#include "test_picture_workbooks.h"
#include "tests/support/picture_files.h"

#include <gtest/gtest.h>

namespace {

using namespace vandrel::test;
using vandrel::RowPicture;
using vandrel::RowPictures;

std::string text_cell(const std::string& reference, const std::string& text)
{
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

TEST(RowPictures, EachSourceGivesItsPictureReadyForTheDocument)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path() / vandrel::office::u8path("照片"));
    write_file(dir.file("照片/张三.png"), png_picture(30, 20));
    write_file(dir.file("李四.jpg"), jpeg_picture(40, 30, 6));
    write_file(dir.file("坏.png"), "这不是图片");
    write_file(dir.file("手机.heic"), std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
    const std::string absolute = dir.file("李四.jpg");

    struct Case {
        const char* what;
        std::string cell;
        // Width x height as the picture shows, or the failure's text; "" for no picture.
        std::string expected;
    };
    const Case cases[] = {
        {"relative path", text_cell("B2", "照片/张三.png"), "30x20 png"},
        {"backslashes", text_cell("B3", "照片\\张三.png"), "30x20 png"},
        {"absolute path, photo taken sideways", text_cell("B4", absolute), "30x40 jpeg"},
        {"wps cell picture", wps_picture_cell("B5", "ID_A1"), "12x6 png"},
        {"excel picture in a cell", excel_picture_cell("B6", 1), "7x9 bmp"},
        {"floating picture", "", "5x5 gif"},
        {"empty", "", ""},
        {"missing", text_cell("B9", "照片/王五.jpg"), "第 9 行“哦照片哦”列的图片“照片/王五.jpg”找不到"},
        {"broken", text_cell("B10", "坏.png"), "第 10 行“哦照片哦”列的图片“坏.png”不能使用：它不是图片文件"},
        {"heic", text_cell("B11", "手机.heic"), "“手机.heic”不能使用：它是 HEIC 格式"},
    };
    std::string rows = "<row r=\"1\">" + text_cell("A1", "哦名称哦") + text_cell("B1", "哦照片哦") + "</row>";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        rows += "<row r=\"" + std::to_string(i + 2) + "\">" + text_cell("A" + std::to_string(i + 2), "某人") +
                cases[i].cell + "</row>";
    std::string sheet = worksheet(rows);
    sheet.insert(sheet.rfind("</worksheet>"), floating_drawing_element);
    Package parts = workbook_package({{"替换信息", sheet}});
    add_wps_cell_images(parts, {{"ID_A1", png_picture(12, 6)}});
    add_rich_value_images(parts, {bmp_picture(7, 9)});
    // The floating picture's row (7), and one over the header and one over column A that no
    // key's column takes.
    add_floating_pictures(parts, {{6, 1, gif_picture(5, 5)}, {0, 1, gif_picture(2, 2)}, {7, 0, gif_picture(3, 3)}});
    const std::string book = dir.file("名单.xlsx");
    write_package(book, parts);

    const RowPictures pictures(book, "替换信息", {"哦照片哦"}, std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // The cell's text as the table reader gives it.
        std::string value;
        if (const auto at = c.cell.find("<t>"); at != std::string::npos)
            value = c.cell.substr(at + 3, c.cell.find("</t>") - at - 3);
        const std::string where = "工作表“替换信息”第 " + std::to_string(i + 2) + " 行";
        try {
            const std::optional<RowPicture> picture = pictures.load(i, 0, value, where);
            EXPECT_EQ(pictures.none(i, 0, value), !picture);
            const std::string shown = picture ? std::to_string(picture->info.width) + "x" +
                                                    std::to_string(picture->info.height) + " " +
                                                    std::string(vandrel::office::image_extension(picture->info.format))
                                              : "";
            EXPECT_EQ(shown, c.expected);
            if (picture) {
                EXPECT_EQ(picture->info.orientation, 1);
            }
        } catch (const vandrel::Failure& e) {
            EXPECT_CONTAINS(e.what(), c.expected);
            EXPECT_CONTAINS(e.what(), where);
        }
    }
    // The picture file is taken as it is, byte for byte.
    EXPECT_EQ(pictures.load(0, 0, "照片/张三.png", "")->bytes, png_picture(30, 20));
}

TEST(RowPictures, PicturePathIsAbsoluteOrFromTheWorkbooksFolder)
{
    EXPECT_EQ(vandrel::picture_path("/home/a/表", "照片/张三.jpg"), "/home/a/表/照片/张三.jpg");
    EXPECT_EQ(vandrel::picture_path("/home/a/表/", " 照片\\张三.jpg "), "/home/a/表/照片/张三.jpg");
    EXPECT_EQ(vandrel::picture_path("/home/a/表", "/srv/照片/张三.jpg"), "/srv/照片/张三.jpg");
    EXPECT_EQ(vandrel::picture_path("C:/表", "D:\\照片\\张三.jpg"), "D:/照片/张三.jpg");
    EXPECT_EQ(vandrel::picture_path("C:/表", "..\\照片\\张三.jpg"), "C:/表/../照片/张三.jpg");
}

} // namespace
