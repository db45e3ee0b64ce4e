#include "platform/uikit/png_representation.h"

#include <spng.h>

#include <memory>
#include <new>

namespace uikit {
namespace {

// spng's output stream: append to the bytes. No exception may cross the C library.
int appendTo(spng_ctx*, void* user, void* data, std::size_t length)
{
    try {
        auto& bytes = static_cast<foundation::Bytes*>(user)->data;
        const auto* begin = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), begin, begin + length);
        return 0;
    } catch (const std::bad_alloc&) {
        return SPNG_IO_ERROR;
    }
}

} // namespace

std::optional<foundation::Bytes> UIImagePNGRepresentation(const UIImage& image)
{
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!context)
        return std::nullopt;
    foundation::Bytes png;
    // A photograph comes to about a quarter of its raw size: reserving that
    // spares most of the copying and page faults of growing. Pages never
    // written to are never made resident.
    png.data.reserve(image.pixels().size() / 4);
    spng_ihdr header{};
    header.width = image.width();
    header.height = image.height();
    header.bit_depth = 8;
    header.color_type = image.format() == PixelFormat::RGBA8 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    spng_ctx* encoder = context.get();
    // zlib's fastest level, and every row filtered by the row above: a
    // subtraction that suits photographs, where choosing a filter for each row
    // more than doubles the time for a few per cent of size.
    if (spng_set_png_stream(encoder, appendTo, &png) != 0 || spng_set_ihdr(encoder, &header) != 0
        || spng_set_option(encoder, SPNG_IMG_COMPRESSION_LEVEL, 1) != 0
        || spng_set_option(encoder, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP) != 0
        || spng_encode_image(encoder, image.pixels().data(), image.pixels().size(), SPNG_FMT_PNG,
                             SPNG_ENCODE_FINALIZE)
            != 0)
        return std::nullopt;
    return png;
}

} // namespace uikit
