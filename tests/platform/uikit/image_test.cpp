#include "platform/uikit/image.h"
#include "platform/uikit/png_representation.h"

#include "tests/platform/device/temporary_directory.h"
#include "tests/platform/uikit/image_fixtures.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/resource.h>

namespace uikit {

// Failures show the image's shape and its first samples.
void PrintTo(const UIImage& image, std::ostream* out)
{
    *out << image.width() << " x " << image.height() << (image.format() == PixelFormat::RGBA8 ? " RGBA:" : " RGB:");
    for (std::size_t index = 0; index < std::min<std::size_t>(image.pixels().size(), 16); ++index)
        *out << ' ' << int{image.pixels()[index]};
}

namespace {

using tests::Encoded;
using tests::photoPixels;

std::optional<UIImage> decode(const Encoded& bytes)
{
    return UIImage::imageWithData(bytes);
}

Encoded png(const UIImage& image)
{
    std::optional<foundation::Bytes> encoded = UIImagePNGRepresentation(image);
    if (!encoded)
        throw std::runtime_error("no PNG representation");
    return encoded->data;
}

// The same pixels, decoded by stb rather than the decoder under test.
PixelStorage decodedByStb(const Encoded& bytes, int channels)
{
    int width = 0;
    int height = 0;
    int found = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &found, channels),
        stbi_image_free);
    if (!pixels)
        return {};
    return {pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * channels};
}

// A GIF89a of 3 x 2 pixels: palette red, green, blue, black; black (index 3)
// transparent; pixels 0 1 2 / 3 0 1, LZW-coded with a clear code before each.
const Encoded kGif = {
    'G', 'I', 'F', '8', '9', 'a', 0x03, 0x00, 0x02, 0x00, 0xf1, 0x00, 0x00, // screen: 3 x 2, 4 colours
    0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, // palette
    0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x03, 0x00,                         // index 3 transparent
    0x2c, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00,             // image: 3 x 2
    0x02, 0x05, 0x04, 0x43, 0x71, 0x04, 0x53, 0x00, 0x3b,                   // LZW data, trailer
};

TEST(ImageTest, PngRepresentationDecodesBackToTheSamePixels)
{
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        PixelFormat format;
    };
    for (const Case& c : {Case{1, 1, PixelFormat::RGB8}, Case{257, 31, PixelFormat::RGB8},
                          Case{64, 48, PixelFormat::RGBA8}, Case{3, 200, PixelFormat::RGBA8}}) {
        const int channels = static_cast<int>(bytesPerPixel(c.format));
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(channels));
        const UIImage image(c.width, c.height, c.format, photoPixels(c.width, c.height, channels));
        const Encoded encoded = png(image);

        EXPECT_EQ(decode(encoded), image);
        EXPECT_TRUE(std::ranges::equal(decodedByStb(encoded, channels), image.pixels())) << "another decoder reads the same";
        // From a file too, as a picture arrives in a message.
        testing_support::TemporaryDirectory directory;
        const auto file = directory.path() / "pic.png";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(encoded.data()), encoded.size());
        EXPECT_EQ(UIImage::imageWithContentsOfFile(file), image);
    }
}

TEST(ImageTest, PngKeepsTransparencyAndWidensGreyAndNarrowsSixteenBits)
{
    const std::uint8_t grey[] = {0, 128, 255, 7};
    const std::uint8_t greyAlpha[] = {0, 10, 128, 20, 255, 30, 7, 40};

    spng_plte palette{};
    palette.n_entries = 2;
    palette.entries[0] = {200, 100, 50, 0};
    palette.entries[1] = {1, 2, 3, 0};
    spng_trns transparency{};
    transparency.n_type3_entries = 1;
    transparency.type3_alpha[0] = 77;
    const std::uint8_t indices[] = {0, 1, 1, 0};
    const Encoded indexed =
        tests::spngOf({2, 2, 8, SPNG_COLOR_TYPE_INDEXED, 0, 0, 0}, indices, &palette, &transparency);
    // 16-bit RGB: the high byte of each sample is kept.
    const std::uint16_t wideSamples[] = {0x12ab, 0x3400, 0xff01, 0x12ab, 0x3400, 0xff01};
    const Encoded wide = tests::spngOf({2, 1, 16, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0},
                                       {reinterpret_cast<const std::uint8_t*>(wideSamples), sizeof wideSamples});

    struct Case {
        const char* name;
        Encoded bytes;
        UIImage expected;
    };
    const Case cases[] = {
        {"grey", tests::stbPngOf(grey, 2, 2, 1),
         UIImage(2, 2, PixelFormat::RGB8, {0, 0, 0, 128, 128, 128, 255, 255, 255, 7, 7, 7})},
        {"grey and alpha", tests::stbPngOf(greyAlpha, 2, 2, 2),
         UIImage(2, 2, PixelFormat::RGBA8, {0, 0, 0, 10, 128, 128, 128, 20, 255, 255, 255, 30, 7, 7, 7, 40})},
        {"indexed, first entry transparent", indexed,
         UIImage(2, 2, PixelFormat::RGBA8, {200, 100, 50, 77, 1, 2, 3, 255, 1, 2, 3, 255, 200, 100, 50, 77})},
        {"16 bits", wide, UIImage(2, 1, PixelFormat::RGB8, {0x12, 0x34, 0xff, 0x12, 0x34, 0xff})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.bytes), c.expected) << c.name;
}

TEST(ImageTest, DecodesJpegCloseToItsSource)
{
    constexpr int width = 96;
    constexpr int height = 64;
    const PixelStorage colour = photoPixels(width, height, 3);
    const PixelStorage grey = photoPixels(width, height, 1);

    struct Case {
        const char* name;
        Encoded bytes;
        PixelStorage expected; // RGB
    };
    PixelStorage greyAsRgb;
    for (std::uint8_t sample : grey)
        greyAsRgb.insert(greyAsRgb.end(), 3, sample);
    const Case cases[] = {
        {"4:4:4", tests::jpegOf(colour, width, height, TJPF_RGB, TJSAMP_444, 100), colour},
        {"4:2:0", tests::jpegOf(colour, width, height, TJPF_RGB, TJSAMP_420, 95), colour},
        {"grey", tests::jpegOf(grey, width, height, TJPF_GRAY, TJSAMP_GRAY, 100), greyAsRgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<UIImage> image = decode(c.bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), width);
        EXPECT_EQ(image->height(), height);
        ASSERT_EQ(image->format(), PixelFormat::RGB8);
        int worst = 0;
        for (std::size_t index = 0; index < c.expected.size(); ++index)
            worst = std::max(worst, std::abs(image->pixels()[index] - c.expected[index]));
        EXPECT_LE(worst, 24);
    }
}

// The phone shows what arrived of a cut-off JPEG.
TEST(ImageTest, ATruncatedJpegGivesWhatArrived)
{
    Encoded jpeg = tests::jpegOf(photoPixels(64, 64, 3), 64, 64, TJPF_RGB, TJSAMP_444, 90);
    jpeg.resize(jpeg.size() / 2);
    std::optional<UIImage> image = decode(jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64u);
    EXPECT_EQ(image->height(), 64u);
}

TEST(ImageTest, DecodesTheFirstFrameOfAGifAndBmp)
{
    EXPECT_EQ(decode(kGif), UIImage(3, 2, PixelFormat::RGBA8,
                                    {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                     0, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255}));

    const PixelStorage pixels = photoPixels(5, 3, 3);
    EXPECT_EQ(decode(tests::bmpOf(pixels, 5, 3, 3)), UIImage(5, 3, PixelFormat::RGB8, pixels));
}

// The signature alone names the format, whether or not the rest decodes.
TEST(ImageTest, TheFormatIsToldByTheSignature)
{
    const PixelStorage pixels = photoPixels(4, 4, 3);
    struct Case {
        const char* name;
        Encoded bytes;
        std::optional<ImageFormat> format;
    };
    const Case cases[] = {
        {"png", png(UIImage(4, 4, PixelFormat::RGB8, pixels)), ImageFormat::PNG},
        {"jpeg", tests::jpegOf(pixels, 4, 4, TJPF_RGB, TJSAMP_444, 90), ImageFormat::JPEG},
        {"gif", kGif, ImageFormat::GIF},
        {"bmp", tests::bmpOf(pixels, 4, 4, 3), ImageFormat::BMP},
        {"JPEG start alone", {0xff, 0xd8, 0xff}, ImageFormat::JPEG},
        {"PNG signature short by a byte", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a}, std::nullopt},
        {"GIF of another version", {'G', 'I', 'F', '9', '0', 'a'}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageFormatOf(c.bytes), c.format) << c.name;
    for (const Case& c : std::span(cases, 4))
        EXPECT_STREQ(nameOf(*c.format), c.name);
}

Encoded pngWithBrokenCrc()
{
    Encoded bytes = png(UIImage(4, 4, PixelFormat::RGB8, photoPixels(4, 4, 3)));
    bytes[29] ^= 0xff; // the header chunk's CRC
    return bytes;
}

TEST(ImageTest, BytesThatAreNoImageGiveNone)
{
    const Encoded validPng = png(UIImage(8, 8, PixelFormat::RGB8, photoPixels(8, 8, 3)));
    const PixelStorage cmyk = photoPixels(16, 16, 4);
    struct Case {
        const char* name;
        Encoded bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"PNG signature alone", Encoded(validPng.begin(), validPng.begin() + 8)},
        {"PNG cut in the middle", Encoded(validPng.begin(), validPng.begin() + validPng.size() / 2)},
        {"PNG with a broken checksum", pngWithBrokenCrc()},
        {"JPEG start alone", {0xff, 0xd8, 0xff}},
        {"JPEG start then noise", {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x02, 0x13, 0x37, 0x00, 0x00}},
        {"CMYK JPEG", tests::jpegOf(cmyk, 16, 16, TJPF_CMYK, TJSAMP_444, 90)},
        {"GIF signature alone", {'G', 'I', 'F', '8', '9', 'a'}},
        {"GIF cut in the middle", Encoded(kGif.begin(), kGif.begin() + 20)},
        {"BMP signature alone", {'B', 'M'}},
        // Formats stb reads from bytes without a signature are not taken.
        {"TGA-like bytes", {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                            0x00, 0x18, 0x00, 0x10, 0x20, 0x30}},
        {"PPM", {'P', '6', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 1, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.bytes), std::nullopt) << c.name;

    testing_support::TemporaryDirectory directory;
    EXPECT_EQ(UIImage::imageWithContentsOfFile(directory.path() / "missing.png"), std::nullopt);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(directory.path()), std::nullopt);
}

std::uint32_t bigEndian(const Encoded& bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

void putBigEndian(Encoded& bytes, std::size_t at, std::uint32_t value, int width)
{
    for (int index = 0; index < width; ++index)
        bytes[at + index] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - index)));
}

void putLittleEndian(Encoded& bytes, std::size_t at, std::uint32_t value, int width)
{
    for (int index = 0; index < width; ++index)
        bytes[at + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// Small pictures whose headers claim the given size, each still well-formed.
Encoded pngClaiming(std::uint32_t width, std::uint32_t height)
{
    Encoded bytes = png(UIImage(4, 4, PixelFormat::RGB8, photoPixels(4, 4, 3)));
    putBigEndian(bytes, 16, width, 4);
    putBigEndian(bytes, 20, height, 4);
    putBigEndian(bytes, 29, static_cast<std::uint32_t>(crc32(0, &bytes[12], 17)), 4);
    EXPECT_EQ(bigEndian(bytes, 16), width);
    return bytes;
}

Encoded jpegClaiming(std::uint16_t width, std::uint16_t height)
{
    Encoded bytes = tests::jpegOf(photoPixels(8, 8, 3), 8, 8, TJPF_RGB, TJSAMP_444, 90);
    for (std::size_t at = 2; at + 9 < bytes.size(); ++at) {
        if (bytes[at] == 0xff && bytes[at + 1] == 0xc0) { // start of frame: precision, height, width
            putBigEndian(bytes, at + 5, height, 2);
            putBigEndian(bytes, at + 7, width, 2);
            return bytes;
        }
    }
    throw std::runtime_error("no start-of-frame marker");
}

Encoded gifClaiming(std::uint16_t width, std::uint16_t height)
{
    Encoded bytes = kGif;
    putLittleEndian(bytes, 6, width, 2);
    putLittleEndian(bytes, 8, height, 2);
    return bytes;
}

Encoded bmpClaiming(std::uint32_t width, std::uint32_t height)
{
    Encoded bytes = tests::bmpOf(photoPixels(4, 4, 3), 4, 4, 3);
    putLittleEndian(bytes, 18, width, 4);
    putLittleEndian(bytes, 22, height, 4);
    return bytes;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A few bytes claiming 400 megapixels are refused from the header: nothing near
// the 1.2 GB such a picture would take is ever touched.
TEST(ImageTest, AHeaderBeyondTheLimitIsRefusedBeforeDecoding)
{
    struct Case {
        const char* name;
        Encoded bytes;
    };
    const Case cases[] = {
        {"PNG", pngClaiming(20000, 20000)},
        {"PNG, one row", pngClaiming(UIImage::kMaxPixels + 1, 1)},
        {"JPEG", jpegClaiming(20000, 20000)},
        {"GIF", gifClaiming(20000, 20000)},
        {"BMP", bmpClaiming(20000, 20000)},
    };
    const long peakBefore = peakResidentKiB();
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.bytes), std::nullopt) << c.name;
    EXPECT_LT(peakResidentKiB() - peakBefore, 64 * 1024);

    // The limit is the image's own.
    EXPECT_THROW(UIImage(10001, 10000, PixelFormat::RGB8, {}), std::invalid_argument);
    EXPECT_THROW(UIImage(0, 10, PixelFormat::RGB8, {}), std::invalid_argument);
    EXPECT_THROW(UIImage(2, 2, PixelFormat::RGBA8, PixelStorage(12)), std::invalid_argument);
}

} // namespace
} // namespace uikit
