#pragma once
// Pictures for the image tests and benchmarks, made by encoders other than the
// ones under test: libjpeg-turbo for JPEG, stb for BMP and grey PNG, spng for
// indexed and 16-bit PNG.

#include "platform/uikit/pixel_allocator.h"

#include <spng.h>
#include <stb_image_write.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace uikit::tests {

using Encoded = std::vector<std::uint8_t>;

// A photograph's worth of detail: smooth gradients under fine noise, the same
// for the same arguments.
inline PixelStorage photoPixels(int width, int height, int channels)
{
    PixelStorage pixels(static_cast<std::size_t>(width) * height * channels);
    std::uint32_t noise = 2463534242u;
    std::size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int channel = 0; channel < channels; ++channel) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const int base = channel == 0 ? x * 255 / width : channel == 1 ? y * 255 / height : (x + y) * 127 / (width + height) + 64;
                pixels[at++] = static_cast<std::uint8_t>(std::clamp(base + static_cast<int>(noise % 9) - 4, 0, 255));
            }
        }
    }
    return pixels;
}

inline Encoded jpegOf(std::span<const std::uint8_t> pixels, int width, int height, TJPF format, TJSAMP subsampling,
                      int quality)
{
    std::unique_ptr<void, decltype(&tjDestroy)> encoder(tjInitCompress(), tjDestroy);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(encoder.get(), pixels.data(), width, 0, height, format, &jpeg, &size, subsampling, quality, 0) != 0)
        throw std::runtime_error(tjGetErrorStr2(encoder.get()));
    Encoded bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    return bytes;
}

inline void appendEncoded(void* context, void* data, int size)
{
    auto* bytes = static_cast<const std::uint8_t*>(data);
    static_cast<Encoded*>(context)->insert(static_cast<Encoded*>(context)->end(), bytes, bytes + size);
}

inline Encoded bmpOf(std::span<const std::uint8_t> pixels, int width, int height, int channels)
{
    Encoded bytes;
    if (!stbi_write_bmp_to_func(appendEncoded, &bytes, width, height, channels, pixels.data()))
        throw std::runtime_error("stb cannot write the BMP");
    return bytes;
}

// 1: grey, 2: grey and alpha, 3: RGB, 4: RGBA.
inline Encoded stbPngOf(std::span<const std::uint8_t> pixels, int width, int height, int channels)
{
    Encoded bytes;
    if (!stbi_write_png_to_func(appendEncoded, &bytes, width, height, channels, pixels.data(), width * channels))
        throw std::runtime_error("stb cannot write the PNG");
    return bytes;
}

// A PNG through spng with the header, palette and transparency given; the
// samples in the PNG's own layout, 16-bit ones in the host's byte order.
inline Encoded spngOf(const spng_ihdr& header, std::span<const std::uint8_t> samples, spng_plte* palette = nullptr,
                      spng_trns* transparency = nullptr)
{
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_ihdr ihdr = header;
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_ihdr(context.get(), &ihdr);
    if (palette)
        spng_set_plte(context.get(), palette);
    if (transparency)
        spng_set_trns(context.get(), transparency);
    if (int error = spng_encode_image(context.get(), samples.data(), samples.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
        throw std::runtime_error(spng_strerror(error));
    std::size_t size = 0;
    int error = 0;
    std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(context.get(), &size, &error), std::free);
    if (!png)
        throw std::runtime_error(spng_strerror(error));
    const auto* begin = static_cast<const std::uint8_t*>(png.get());
    return Encoded(begin, begin + size);
}

} // namespace uikit::tests
