// A 12-megapixel photograph (4000 x 3000, JPEG at quality 90 with 4:2:0
// chroma, as a phone camera writes it) through what sharing a picture does on
// the main thread: decode it, then encode it as PNG. Each step is timed alone.

#include "platform/uikit/image.h"
#include "platform/uikit/png_representation.h"
#include "tests/platform/uikit/image_fixtures.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const uikit::tests::Encoded& photoJpeg()
{
    static const uikit::tests::Encoded jpeg = uikit::tests::jpegOf(uikit::tests::photoPixels(kWidth, kHeight, 3), kWidth,
                                                                   kHeight, TJPF_RGB, TJSAMP_420, 90);
    return jpeg;
}

void BM_DecodeJpeg12Megapixels(benchmark::State& state)
{
    const auto& jpeg = photoJpeg();
    for (auto _ : state) {
        std::optional<uikit::UIImage> image = uikit::UIImage::imageWithData(jpeg);
        if (!image)
            state.SkipWithError("the JPEG did not decode");
        benchmark::DoNotOptimize(image);
    }
    state.counters["jpeg_MB"] = static_cast<double>(jpeg.size()) / 1e6;
}
BENCHMARK(BM_DecodeJpeg12Megapixels)->Unit(benchmark::kMillisecond);

void BM_EncodePng12Megapixels(benchmark::State& state)
{
    const std::optional<uikit::UIImage> image = uikit::UIImage::imageWithData(photoJpeg());
    if (!image) {
        state.SkipWithError("the JPEG did not decode");
        return;
    }
    std::size_t pngSize = 0;
    for (auto _ : state) {
        std::optional<foundation::Bytes> png = uikit::UIImagePNGRepresentation(*image);
        if (!png)
            state.SkipWithError("no PNG representation");
        else
            pngSize = png->data.size();
        benchmark::DoNotOptimize(png);
    }
    state.counters["png_MB"] = static_cast<double>(pngSize) / 1e6;
}
BENCHMARK(BM_EncodePng12Megapixels)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
