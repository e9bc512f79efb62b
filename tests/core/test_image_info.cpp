/*
 * These tests read the format, pixel size and orientation tag of PNG, JPEG, GIF and BMP data from
 * test picture bytes. Other image kinds, text, empty data and a truncated PNG must raise a Failure
 * whose message names the problem and points to JPEG or PNG. The last test sets an orientation on
 * the info read from a stored JPEG, turns it upright with upright_jpeg, and checks the result's
 * size, tag and sampled pixel colours, decoded with stb_image.
 */
#include "office/image_info.h"

#include "office/failure.h"
#include "tests/support/picture_files.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <memory>
#include <string>

namespace vandrel {
namespace {

using office::ImageFormat;

// One readable picture and the info read_image_info must return for it.
struct Readable {
    const char* what;
    std::string bytes;
    ImageFormat format;
    std::uint32_t width, height;
    int orientation;
};

TEST(ImageInfo, ReadsFormatSizeAndOrientationOfTheFourFormats)
{
    // Pictures with no orientation given are expected to read as orientation 1.
    const Readable cases[] = {
        {"png", test::png_picture(200, 100), ImageFormat::png, 200, 100, 1},
        {"jpeg", test::jpeg_picture(30, 40), ImageFormat::jpeg, 30, 40, 1},
        {"jpeg taken sideways", test::jpeg_picture(40, 30, 6), ImageFormat::jpeg, 40, 30, 6},
        {"jpeg upside down", test::jpeg_picture(40, 30, 3), ImageFormat::jpeg, 40, 30, 3},
        {"gif", test::gif_picture(17, 9), ImageFormat::gif, 17, 9, 1},
        {"bmp", test::bmp_picture(5, 7), ImageFormat::bmp, 5, 7, 1},
    };
    for (const Readable& c : cases) {
        SCOPED_TRACE(c.what);
        const office::ImageInfo info = office::read_image_info(c.bytes);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.orientation, c.orientation);
    }
    EXPECT_EQ(office::image_extension(ImageFormat::jpeg), "jpeg");
    EXPECT_EQ(office::image_content_type(ImageFormat::png), "image/png");
}

TEST(ImageInfo, RefusesWhatNoWordProcessorShowsAndSaysWhatToDo)
{
    const std::string png = test::png_picture(20, 10);
    // Each pair holds the data and a word the error message must contain; the data is only the
    // first bytes each kind needs to be told apart.
    const std::pair<std::string, const char*> cases[] = {
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(16, '\0'), "WebP"},
        {std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), "HEIC"},
        {std::string("\0\0\0\x1c" "ftypavif", 12), "AVIF"},
        {std::string("II*\0\x08\0\0\0", 8), "TIFF"},
        {std::string("\x01\0\0\0", 4) + std::string(36, '\0') + " EMF" + std::string(20, '\0'), "EMF"},
        {"<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>", "SVG"},
        {"照片还没拍", "不是图片文件"},
        {"", "空文件"},
        {png.substr(0, 12), "已损坏"},
    };
    for (const auto& [bytes, what] : cases) {
        SCOPED_TRACE(what);
        // Reaching ADD_FAILURE means the data was read instead of refused.
        try {
            office::read_image_info(bytes);
            ADD_FAILURE() << "read";
        } catch (const Failure& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(what), std::string::npos) << message;
            // Every refusal, whatever its cause, must point the user to JPEG or PNG.
            EXPECT_NE(message.find("JPEG 或 PNG"), std::string::npos) << message;
        }
    }
}

// The pixel at (x, y) of a decoded JPEG: 'r', 'b' or 'k' (black), by its strongest channel.
char colour_at(const std::string& jpeg, int x, int y)
{
    // The decode is forced to 3 channels, so each pixel is 3 bytes whatever the file holds;
    // stbi_image_free releases the pixels when the function returns.
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(jpeg.data()), static_cast<int>(jpeg.size()), &width,
                              &height, &channels, 3),
        stbi_image_free);
    // The pixel is at byte (y·width + x)·3; (8, 5) in a 20-wide image gives byte 324.
    const stbi_uc* p = pixels.get() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    // Black is when red and blue are both below 80; green is not checked.
    if (p[0] < 80 && p[2] < 80)
        return 'k';
    // A pixel that is not black is taken as whichever of red and blue is stronger.
    return p[0] > p[2] ? 'r' : 'b';
}

TEST(ImageInfo, TurnsASidewaysPhotoUprightAsAViewerShowsIt)
{
    // Stored 40 x 20: a red left half, a blue right half and a black top quarter.
    struct Point {
        int x, y;
        char colour;
    };
    struct Case {
        int orientation;
        std::uint32_t width, height;
        Point points[3];
    };
    // Each case gives the orientation, the upright size and three sampled points; orientations 6
    // and 8 swap width and height, while 3 and 2 keep them.
    const Case cases[] = {
        // Turned clockwise: the red half on top, the black band on the right.
        {6, 20, 40, {{8, 5, 'r'}, {8, 35, 'b'}, {18, 20, 'k'}}},
        {8, 20, 40, {{8, 5, 'b'}, {8, 35, 'r'}, {1, 20, 'k'}}},
        {3, 40, 20, {{5, 8, 'b'}, {35, 8, 'r'}, {20, 18, 'k'}}},
        {2, 40, 20, {{5, 8, 'b'}, {35, 8, 'r'}, {20, 1, 'k'}}},
    };
    const std::string stored = test::jpeg_picture(40, 20, 0, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // The orientation is set on the info, not read from the file, so one stored picture serves
        // every case.
        office::ImageInfo info = office::read_image_info(stored);
        info.orientation = c.orientation;
        const std::string upright = office::upright_jpeg(stored, info);
        const office::ImageInfo turned = office::read_image_info(upright);
        EXPECT_EQ(turned.width, c.width);
        EXPECT_EQ(turned.height, c.height);
        // The upright result must carry orientation 1.
        EXPECT_EQ(turned.orientation, 1);
        for (const Point& p : c.points)
            EXPECT_EQ(colour_at(upright, p.x, p.y), p.colour) << p.x << "," << p.y;
    }
    office::ImageInfo info = office::read_image_info(stored);
    info.orientation = 6;
    // Data cut to its first 200 bytes must raise a Failure.
    EXPECT_THROW(office::upright_jpeg(stored.substr(0, 200), info), Failure);
}

} // namespace
} // namespace vandrel
