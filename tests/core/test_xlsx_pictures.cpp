// The pictures a workbook holds in cells: WPS's cell pictures, Excel's pictures in a cell and
// pictures floating over a cell, in workbooks made here as those writers store them and in the
// real files of the corpus beside the checkout.

#include "office/xlsx_pictures.h"

#include "office/xlsx_cell_images.h"
#include "test_picture_workbooks.h"
#include "tests/support/picture_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace vandrel::test;
using vandrel::office::CellPicture;
using vandrel::office::CellPictureKind;
using vandrel::office::Workbook;

// A picture as one line: its cell, kind and part.
std::string show(const CellPicture& p)
{
    const char* kind = p.kind == CellPictureKind::wps_cell_image ? "wps" : p.kind == CellPictureKind::in_cell ? "excel" : "floating";
    return vandrel::office::cell_name(p.row, p.column) + " " + kind + " " + p.part;
}

std::vector<std::string> shown(const std::vector<CellPicture>& pictures)
{
    std::vector<std::string> out;
    for (const CellPicture& p : pictures)
        out.push_back(show(p));
    return out;
}

TEST(XlsxPictures, FindsEachWriterPictureInItsCellPlacedBeforeFloating)
{
    TempDir dir;
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>哦名称哦</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>哦照片哦</t></is></c></row>"
        "<row r=\"2\">" + wps_picture_cell("B2", "ID_8A1F") + "</row>"
        "<row r=\"3\">" + excel_picture_cell("B3", 2) + "</row>"
        "<row r=\"4\"><c r=\"B4\" t=\"inlineStr\"><is><t>照片/张三.jpg</t></is></c></row>"
        "<row r=\"5\">" + excel_picture_cell("B5", 1) + wps_picture_cell("C5", "ID_NONE") + "</row>";
    std::string sheet = worksheet(rows);
    sheet.insert(sheet.rfind("</worksheet>"), floating_drawing_element);
    Package parts = workbook_package({{"替换信息", sheet}});
    add_wps_cell_images(parts, {{"ID_8A1F", png_picture(4, 4)}});
    add_rich_value_images(parts, {jpeg_picture(8, 8), png_picture(2, 2)});
    // B4 and B5 have a picture floating from them, D6 two; B5's own picture comes first.
    add_floating_pictures(parts, {{3, 1, gif_picture(3, 3)}, {4, 1, png_picture(5, 5)}, {5, 3, png_picture(6, 6)},
                                  {5, 3, png_picture(7, 7)}});
    write_package(dir.file("照片.xlsx"), parts);

    const Workbook book(dir.file("照片.xlsx"));
    EXPECT_EQ(shown(vandrel::office::sheet_pictures(book, "替换信息")),
              (std::vector<std::string>{"B2 wps xl/media/wps1.png", "B3 excel xl/media/image2.png",
                                        "B4 floating xl/media/float1.gif", "B5 excel xl/media/image1.jpeg",
                                        "D6 floating xl/media/float3.png"}));
    EXPECT_EQ(book.package().read("xl/media/float1.gif"), gif_picture(3, 3));
}

TEST(XlsxPictures, AWorkbookWithoutPicturesHasNone)
{
    TempDir dir;
    write_package(dir.file("表.xlsx"), single_sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>哦照片哦</t></is></c></row>"));
    EXPECT_TRUE(vandrel::office::sheet_pictures(Workbook(dir.file("表.xlsx")), "替换信息").empty());
}

TEST(XlsxPictures, DispimgIdFromTheFormulaOrItsText)
{
    EXPECT_EQ(vandrel::office::dispimg_id("_xlfn.DISPIMG(\"ID_2A4E1D3E\",1)"), "ID_2A4E1D3E");
    EXPECT_EQ(vandrel::office::dispimg_id("=DISPIMG(\"ID_X\",1)"), "ID_X");
    EXPECT_EQ(vandrel::office::dispimg_id("照片.jpg"), "");
    EXPECT_EQ(vandrel::office::dispimg_id("=DISPIMG(\"ID_X"), "");
}

// The real workbooks of the corpus, where it lies beside the checkout.
TEST(XlsxPictures, CorpusWorkbooksWithPicturesInAndOverCells)
{
    const std::filesystem::path corpus =
        std::filesystem::path(VANDREL_TEST_DATA) / ".." / ".." / ".." / "shared" / "realworld-corpus" / "xlsx";
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    const auto pictures = [&](const char* name) {
        const Workbook book((corpus / name).string());
        return shown(vandrel::office::sheet_pictures(book, book.sheet_names().front()));
    };
    EXPECT_EQ(pictures("calamine__picture_richdata.xlsx"), std::vector<std::string>{"B2 excel xl/media/image1.png"});
    EXPECT_EQ(pictures("calamine__pictures_in_cell_and_over_cell.xlsx"),
              (std::vector<std::string>{"A1 excel xl/media/image1.png", "A3 excel xl/media/image2.png",
                                        "E9 floating xl/media/image3.png"}));
}

} // namespace
