/*
 * Identifies a picture's format from its first bytes, reads its pixel size from the header with
 * stb_image, and for JPEGs reads the EXIF orientation with libexif. Input outside the four
 * accepted formats is described by other_kind in a Failure message that asks the user to resave
 * it. The extension and content type of each format come from one table indexed by the format's
 * value. upright_jpeg decodes a JPEG to RGB, moves each pixel to where the orientation puts it,
 * and re-encodes the result. It therefore expects the ImageInfo that read_image_info gave for the
 * same bytes.
 */
#include "office/image_info.h"

#include "office/failure.h"

#include <libexif/exif-data.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <memory>

namespace vandrel::office {

namespace {

using namespace std::string_view_literals;

// Closes both Failure messages of read_image_info: the one for a format that is not accepted and
// the one for a header that cannot be read.
constexpr const char* save_as = "请用看图或画图软件把它另存为 JPEG 或 PNG 格式后再试";

// True when magic stands at offset at. The size check comes first, so short input simply fails
// instead of letting substr throw or compare a truncated slice.
bool starts(std::string_view bytes, std::string_view magic, std::size_t at = 0)
{
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

// What a file that is none of the four formats is, as far as its first bytes say.
std::string other_kind(std::string_view bytes)
{
    // WebP keeps its form tag eight bytes in, after the four-byte chunk size.
    if (starts(bytes, "RIFF") && starts(bytes, "WEBP", 8))
        return "它是 WebP 格式的图片";
    // This checks for an ISO media box type at offset 4. Because starts has already confirmed
    // eight bytes, substr(8, 4) cannot throw and yields at most four bytes of brand. Any brand
    // other than the two AVIF ones is reported as HEIC.
    if (starts(bytes, "ftyp", 4)) {
        const std::string_view brand = bytes.substr(8, 4);
        if (brand == "avif" || brand == "avis")
            return "它是 AVIF 格式的图片";
        return "它是 HEIC 格式的图片（苹果等手机拍的照片常用这种格式）";
    }
    // Three signatures are tried, one of them 40 bytes in. The sv literals keep their embedded
    // zero bytes, which a plain char pointer would cut off.
    if (starts(bytes, " EMF", 40) || starts(bytes, "\xd7\xcd\xc6\x9a") || starts(bytes, "\x01\0\x09\0"sv))
        return "它是 EMF 或 WMF 格式的矢量图";
    // The sv literal again keeps the zero byte in the second signature.
    if (starts(bytes, "II*") || starts(bytes, "MM\0*"sv))
        return "它是 TIFF 格式的图片";
    // Only the first 512 bytes are searched, so a file with a long prologue before its svg tag
    // falls through to the last case.
    if (bytes.substr(0, 512).find("<svg") != std::string_view::npos)
        return "它是 SVG 矢量图";
    // Every earlier test already fails on empty input, so checking emptiness here still catches
    // it.
    if (bytes.empty())
        return "它是空文件，里面没有图片";
    return "它不是图片文件（可能只是扩展名被改成了图片的扩展名）";
}

// Returns 1 whenever the data cannot be loaded or holds no usable orientation, so callers never
// see a value outside 1 to 8.
int exif_orientation(std::string_view jpeg)
{
    // exif_data_load_data takes an unsigned int length, so larger input is not passed to it.
    if (jpeg.size() > UINT_MAX)
        return 1;
    // Only the orientation is wanted: maker notes are not interpreted.
    std::unique_ptr<ExifData, void (*)(ExifData*)> data(exif_data_new(), exif_data_unref);
    if (!data)
        return 1;
    // With the specification option off, libexif loads the entries as they stand rather than
    // fixing them up.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(jpeg.data()),
                        static_cast<unsigned int>(jpeg.size()));
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // A SHORT needs two bytes, and the size check keeps exif_get_short from reading past a
    // truncated entry.
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2)
        return 1;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? value : 1;
}

// This is the write callback for stb: each chunk the encoder produces is appended to the
// std::string passed as context.
void append_bytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

} // namespace

ImageInfo read_image_info(std::string_view bytes)
{
    ImageInfo info;
    // Formats are told apart by their leading signature alone; the header read below must then
    // confirm a size.
    if (starts(bytes, "\x89PNG\r\n\x1a\n"))
        info.format = ImageFormat::png;
    else if (starts(bytes, "\xff\xd8\xff"))
        info.format = ImageFormat::jpeg;
    else if (starts(bytes, "GIF87a") || starts(bytes, "GIF89a"))
        info.format = ImageFormat::gif;
    else if (starts(bytes, "BM"))
        info.format = ImageFormat::bmp;
    else
        throw Failure(other_kind(bytes) + "，Word 文档中只能放 JPEG、PNG、GIF 或 BMP 格式的图片；" + save_as);
    // stbi_info_from_memory takes an int length, hence the INT_MAX guard. It reads only the header
    // and decodes no pixels.
    int width = 0, height = 0, channels = 0;
    if (bytes.size() > INT_MAX ||
        !stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &width,
                               &height, &channels) ||
        width <= 0 || height <= 0)
        throw Failure(std::string("图片已损坏，读不出它的大小；") + save_as);
    info.width = static_cast<std::uint32_t>(width);
    info.height = static_cast<std::uint32_t>(height);
    // Only JPEGs get an orientation; other formats keep the default of 1.
    if (info.format == ImageFormat::jpeg)
        info.orientation = exif_orientation(bytes);
    return info;
}

namespace {

struct FormatNames {
    std::string_view extension;
    std::string_view content_type;
};

// By ImageFormat, in its order.
constexpr FormatNames format_names[] = {
    {"png", "image/png"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
};

} // namespace

std::string_view image_extension(ImageFormat format)
{
    // The table is indexed by the enum's value, so every ImageFormat needs a row in the same
    // position or this reads past the table's end.
    return format_names[static_cast<std::size_t>(format)].extension;
}

std::string_view image_content_type(ImageFormat format)
{
    return format_names[static_cast<std::size_t>(format)].content_type;
}

std::string upright_jpeg(std::string_view jpeg, const ImageInfo& info)
{
    int width = 0, height = 0, channels = 0;
    // Asking for 3 channels makes stb convert any JPEG, grey or colour, to RGB, so every pixel
    // below is three bytes.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(jpeg.data()), static_cast<int>(jpeg.size()), &width,
                              &height, &channels, 3),
        stbi_image_free);
    if (!pixels)
        throw Failure("照片已损坏，无法把它转正；请用看图软件打开它，另存为 JPEG 格式后再试");
    // Orientations 5 to 8 swap the sides: a picture stored 4 wide and 3 high comes out 3 wide and
    // 4 high.
    const bool quarter = turned_quarter(info.orientation);
    const int out_width = quarter ? height : width;
    const int out_height = quarter ? width : height;
    // The byte count is the same either way, since only the sides swap.
    std::string turned(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, '\0');
    for (int y = 0; y < out_height; ++y) {
        for (int x = 0; x < out_width; ++x) {
            // The stored pixel that shows at (x, y) once the picture stands upright.
            int sx = x, sy = y;
            // For example, with orientation 6 on a picture stored 4 wide and 3 high, output (0, 0)
            // reads stored (0, 2), the bottom-left pixel. The stored left column thus becomes the
            // top row, read bottom to top. Orientation 1, and any value not listed, leaves sx and
            // sy as x and y.
            switch (info.orientation) {
            case 2: sx = width - 1 - x; break;
            case 3: sx = width - 1 - x; sy = height - 1 - y; break;
            case 4: sy = height - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = height - 1 - x; break;
            case 7: sx = width - 1 - y; sy = height - 1 - x; break;
            case 8: sx = width - 1 - y; sy = x; break;
            default: break;
            }
            // The offsets are row-major: the source row length is the stored width and the target
            // row length is the output width.
            const std::size_t from = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(sx)) * 3;
            const std::size_t to = (static_cast<std::size_t>(y) * static_cast<std::size_t>(out_width) + static_cast<std::size_t>(x)) * 3;
            turned[to] = static_cast<char>(pixels.get()[from]);
            turned[to + 1] = static_cast<char>(pixels.get()[from + 1]);
            turned[to + 2] = static_cast<char>(pixels.get()[from + 2]);
        }
    }
    // The encoder writes into out through append_bytes.
    std::string out;
    // A photo's own quality, near enough that the turned copy shows no new blocks.
    if (!stbi_write_jpg_to_func(append_bytes, &out, out_width, out_height, 3, turned.data(), 92))
        throw Failure("照片无法转正；请用看图软件把它转正并另存为 JPEG 格式后再试");
    return out;
}

} // namespace vandrel::office
