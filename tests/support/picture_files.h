#pragma once
// Small pictures for the tests, made with stb_image_write: PNG, JPEG (with an EXIF orientation
// where asked), GIF and BMP, each of a given size and filled in halves of two colours so that
// which way up it shows can be seen.

#include <stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vandrel::test {

// width x height RGB pixels: the left half red, the right half blue, and the top quarter black.
inline std::vector<unsigned char> picture_pixels(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
            const bool left = x < width / 2;
            const bool top = y < height / 4;
            p[0] = top ? 0 : left ? 230 : 20;
            p[1] = top ? 0 : 20;
            p[2] = top ? 0 : left ? 20 : 230;
        }
    return pixels;
}

inline void append_to_string(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

inline std::string png_picture(int width, int height)
{
    std::string out;
    const std::vector<unsigned char> pixels = picture_pixels(width, height);
    stbi_write_png_to_func(append_to_string, &out, width, height, 3, pixels.data(), width * 3);
    return out;
}

inline std::string bmp_picture(int width, int height)
{
    std::string out;
    const std::vector<unsigned char> pixels = picture_pixels(width, height);
    stbi_write_bmp_to_func(append_to_string, &out, width, height, 3, pixels.data());
    return out;
}

// A JPEG whose EXIF says orientation (none at 0): 6 is a photo taken with the camera turned a
// quarter clockwise, which a viewer turns back.
inline std::string jpeg_picture(int width, int height, int orientation = 0, int quality = 90)
{
    std::string out;
    const std::vector<unsigned char> pixels = picture_pixels(width, height);
    stbi_write_jpg_to_func(append_to_string, &out, width, height, 3, pixels.data(), quality);
    if (orientation == 0)
        return out;
    // An APP1 segment right after the start marker: "Exif", a big-endian TIFF header and one
    // directory entry, the orientation.
    const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                             std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + static_cast<char>(orientation) +
                             std::string("\0\0", 2) + std::string("\0\0\0\0", 4);
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = body.size() + 2;
    std::string app1 = "\xff\xe1";
    app1 += static_cast<char>(length >> 8);
    app1 += static_cast<char>(length & 0xff);
    app1 += body;
    return out.substr(0, 2) + app1 + out.substr(2);
}

// The smallest GIF of one pixel, width x height as its screen descriptor says.
inline std::string gif_picture(std::uint16_t width, std::uint16_t height)
{
    std::string out = "GIF89a";
    out += static_cast<char>(width & 0xff);
    out += static_cast<char>(width >> 8);
    out += static_cast<char>(height & 0xff);
    out += static_cast<char>(height >> 8);
    out += std::string("\x80\0\0\0\0\0\xff\xff\xff", 9);
    out += std::string("\x2c\0\0\0\0", 5);
    out += static_cast<char>(width & 0xff);
    out += static_cast<char>(width >> 8);
    out += static_cast<char>(height & 0xff);
    out += static_cast<char>(height >> 8);
    out += std::string("\0\x02\x02\x44\x01\0\x3b", 7);
    return out;
}

} // namespace vandrel::test
