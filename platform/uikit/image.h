#pragma once
// An image: 8-bit pixels with their width and height, decoded from a file or
// from bytes in PNG, JPEG, GIF (its first frame) or BMP, as the phone's image
// loading does for the formats this system meets.
//
// What is not such an image gives no image: other bytes, a damaged or truncated
// PNG, a CMYK JPEG (libjpeg has no RGB form for it), and an image of more than
// kMaxPixels, which is refused from its header before anything is decoded, so
// that a small file claiming a huge picture cannot exhaust memory.
//
// Threading: a plain value, any thread. Decoding runs on the caller's thread.

#include "platform/uikit/pixel_allocator.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace uikit {

// Samples of one byte each, pixel after pixel, row after row, without padding.
enum class PixelFormat {
    RGB8,  // opaque images
    RGBA8, // images with transparency: alpha not premultiplied
};

std::size_t bytesPerPixel(PixelFormat format);

// The encoded formats images are decoded from.
enum class ImageFormat { PNG, JPEG, GIF, BMP };

// "png", "jpeg", "gif", "bmp".
const char* nameOf(ImageFormat format);
// The format whose signature `bytes` begin with; none for other bytes. Says
// nothing of whether the rest decodes.
std::optional<ImageFormat> imageFormatOf(std::span<const std::uint8_t> bytes);

class UIImage {
public:
    // 100 megapixels: 400 MB of RGBA.
    static constexpr std::uint64_t kMaxPixels = 100'000'000;

    // initWithContentsOfFile:, the file read with foundation::FileKind::Media.
    static std::optional<UIImage> imageWithContentsOfFile(const std::filesystem::path& file);
    // initWithData:
    static std::optional<UIImage> imageWithData(std::span<const std::uint8_t> bytes);

    // `pixels` holds width * height pixels of `format`. An empty image, one beyond
    // kMaxPixels or pixels of another length are std::invalid_argument.
    UIImage(std::uint32_t width, std::uint32_t height, PixelFormat format, PixelStorage pixels);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    PixelFormat format() const { return format_; }
    std::span<const std::uint8_t> pixels() const { return pixels_; }

    friend bool operator==(const UIImage&, const UIImage&) = default;

private:
    std::uint32_t width_;
    std::uint32_t height_;
    PixelFormat format_;
    PixelStorage pixels_;
};

} // namespace uikit
