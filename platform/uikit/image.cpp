#include "platform/uikit/image.h"

#include "platform/foundation/file_reader.h"

#include <spng.h>
#include <stb_image.h>
#include <turbojpeg.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

namespace uikit {
namespace {

using EncodedBytes = std::span<const std::uint8_t>;

bool startsWith(EncodedBytes bytes, std::string_view magic)
{
    return bytes.size() >= magic.size()
        && std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

bool withinLimit(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= UINT32_MAX && height <= UINT32_MAX
        && width * height <= UIImage::kMaxPixels;
}

// Ancillary chunks (text, colour profiles) are kept while decoding: a bound on
// each and on all of them keeps compressed text from inflating without end.
// The image data's chunks are not bound by it.
constexpr std::size_t kPngAncillaryLimit = 16 << 20;

std::optional<UIImage> decodePng(EncodedBytes bytes)
{
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
    spng_ihdr header{};
    if (!context || spng_set_chunk_limits(context.get(), kPngAncillaryLimit, kPngAncillaryLimit) != 0
        || spng_set_png_buffer(context.get(), bytes.data(), bytes.size()) != 0
        || spng_get_ihdr(context.get(), &header) != 0 || !withinLimit(header.width, header.height))
        return std::nullopt;

    spng_trns transparency{};
    const bool alpha = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
        || header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || spng_get_trns(context.get(), &transparency) == 0;
    const PixelFormat format = alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    const int spngFormat = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;

    std::size_t size = 0;
    if (spng_decoded_image_size(context.get(), spngFormat, &size) != 0)
        return std::nullopt;
    PixelStorage pixels(size);
    if (spng_decode_image(context.get(), pixels.data(), size, spngFormat, alpha ? SPNG_DECODE_TRNS : 0) != 0)
        return std::nullopt;
    return UIImage(header.width, header.height, format, std::move(pixels));
}

std::optional<UIImage> decodeJpeg(EncodedBytes bytes)
{
    std::unique_ptr<void, decltype(&tjDestroy)> decoder(tjInitDecompress(), tjDestroy);
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (!decoder
        || tjDecompressHeader3(decoder.get(), bytes.data(), bytes.size(), &width, &height, &subsampling, &colorspace) != 0
        || colorspace == TJCS_CMYK || colorspace == TJCS_YCCK || !withinLimit(width, height))
        return std::nullopt;

    PixelStorage pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // A progressive JPEG with an absurd number of scans would take minutes; the
    // limit refuses it. A warning (damaged data) still gives the picture, as
    // the phone shows a truncated JPEG.
    if (tjDecompress2(decoder.get(), bytes.data(), bytes.size(), pixels.data(), width, 0, height, TJPF_RGB,
                      TJFLAG_LIMITSCANS) != 0
        && tjGetErrorCode(decoder.get()) != TJERR_WARNING)
        return std::nullopt;
    return UIImage(width, height, PixelFormat::RGB8, std::move(pixels));
}

// GIF and BMP through stb_image; only ever handed bytes with their signature,
// since stb would also take bytes for formats that have none.
std::optional<UIImage> decodeWithStb(EncodedBytes bytes)
{
    if (bytes.size() > INT_MAX)
        return std::nullopt;
    const auto* data = bytes.data();
    const int size = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(data, size, &width, &height, &channels) || !withinLimit(width, height))
        return std::nullopt;
    const bool alpha = channels == 2 || channels == 4;
    const int wanted = alpha ? 4 : 3;

    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> decoded(
        stbi_load_from_memory(data, size, &width, &height, &channels, wanted), stbi_image_free);
    if (!decoded || !withinLimit(width, height))
        return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * wanted;
    return UIImage(width, height, alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8,
                   PixelStorage(decoded.get(), decoded.get() + length));
}

} // namespace

std::size_t bytesPerPixel(PixelFormat format)
{
    return format == PixelFormat::RGBA8 ? 4 : 3;
}

const char* nameOf(ImageFormat format)
{
    switch (format) {
    case ImageFormat::PNG:
        return "png";
    case ImageFormat::JPEG:
        return "jpeg";
    case ImageFormat::GIF:
        return "gif";
    case ImageFormat::BMP:
        return "bmp";
    }
    return "?";
}

std::optional<ImageFormat> imageFormatOf(std::span<const std::uint8_t> bytes)
{
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"))
        return ImageFormat::PNG;
    if (startsWith(bytes, "\xff\xd8\xff"))
        return ImageFormat::JPEG;
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"))
        return ImageFormat::GIF;
    if (startsWith(bytes, "BM"))
        return ImageFormat::BMP;
    return std::nullopt;
}

UIImage::UIImage(std::uint32_t width, std::uint32_t height, PixelFormat format, PixelStorage pixels)
    : width_(width)
    , height_(height)
    , format_(format)
    , pixels_(std::move(pixels))
{
    if (!withinLimit(width, height))
        throw std::invalid_argument("UIImage: an image has 1 to 100 million pixels");
    if (pixels_.size() != std::size_t{width} * height * bytesPerPixel(format))
        throw std::invalid_argument("UIImage: the pixels do not fill width x height");
}

std::optional<UIImage> UIImage::imageWithContentsOfFile(const std::filesystem::path& file)
{
    foundation::Result<std::string> contents = foundation::readFile(file, foundation::FileKind::Media);
    if (!contents)
        return std::nullopt;
    const std::string& bytes = contents.value();
    return imageWithData({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::optional<UIImage> UIImage::imageWithData(std::span<const std::uint8_t> bytes)
{
    const std::optional<ImageFormat> format = imageFormatOf(bytes);
    try {
        if (format == ImageFormat::PNG)
            return decodePng(bytes);
        if (format == ImageFormat::JPEG)
            return decodeJpeg(bytes);
        if (format == ImageFormat::GIF || format == ImageFormat::BMP)
            return decodeWithStb(bytes);
    } catch (const std::bad_alloc&) {
        // Within kMaxPixels, but more than the machine can give now.
    }
    return std::nullopt;
}

} // namespace uikit
