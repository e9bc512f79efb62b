#pragma once
// What a document needs to know of a picture before it holds it: its format (the four every
// word processor shows), its size in pixels, and which way up a camera says it was taken.

#include <cstdint>
#include <string>
#include <string_view>

namespace vandrel::office {

enum class ImageFormat : unsigned char { png, jpeg, gif, bmp };

struct ImageInfo {
    ImageFormat format = ImageFormat::png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The EXIF orientation (1 upright, 3 upside down, 6 and 8 turned a quarter, 2, 4, 5 and 7
    // mirrored as well); 1 where the picture says nothing.
    int orientation = 1;
};

// Reads the picture's header (no pixels are decoded). Throws Failure saying what the bytes are
// instead (a HEIC photo from a phone, WebP, TIFF, SVG, no picture at all, a damaged one) and
// that the picture is to be saved as JPEG or PNG; the caller adds which file it was.
ImageInfo read_image_info(std::string_view bytes);

// The extension a part of that format is named with, and its content type.
std::string_view image_extension(ImageFormat format);
std::string_view image_content_type(ImageFormat format);

// A JPEG of the picture with its pixels turned (and mirrored) the way its EXIF orientation
// says, so that it shows upright without one; info is read_image_info's of jpeg. Throws Failure
// when the pixels cannot be decoded.
std::string upright_jpeg(std::string_view jpeg, const ImageInfo& info);

// Whether the picture, turned upright, shows its width as its height.
inline bool turned_quarter(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

} // namespace vandrel::office
