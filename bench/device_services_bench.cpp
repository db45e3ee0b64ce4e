// The device services module through the runtime, as the script calls it:
//   BM_UiFpsAccuracy/RATE              getUiFps on an idle host whose screen refreshes
//                                      RATE times a second: fps is the mean answer,
//                                      error_pct how far below RATE it lies
//   BM_ShareToIMessage12Megapixels     shareToIMessage({url}) with a 12-megapixel JPEG
//                                      (4000 x 3000, quality 90, 4:2:0), timed whole
//                                      (wall clock); the split is in CPU time of the main
//                                      thread, which does the module's work, so that a
//                                      busy machine blurs it less: decode_cpu_ms and
//                                      png_cpu_ms time the two image steps alone on the
//                                      same file, rest_cpu_ms is the rest of the call
//                                      (the main-queue hop, config, composer)
// No window is there, so the composer is made but not shown.

#include "platform/uikit/image.h"
#include "platform/uikit/png_representation.h"
#include "tests/modules/device_services/device_services_test_support.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/platform/uikit/image_fixtures.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using parvoxen::tests::AppScript;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the calling thread.
double threadCpuMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

void BM_UiFpsAccuracy(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    uikit::tests::SimulatedDevice device(R"({"screenRefreshRate": )" + std::to_string(state.range(0)) + "}");
    AppScript script;
    double sum = 0;
    for (auto _ : state) {
        const foundation::Value answer = script.resolved("m.getUiFps().then((answer) => answer.fps)");
        if (!answer.asNumber()) {
            state.SkipWithError("getUiFps answered no number");
            return;
        }
        sum += *answer.asNumber();
    }
    const double fps = sum / static_cast<double>(state.iterations());
    state.counters["fps"] = fps;
    state.counters["error_pct"] = (rate - fps) / rate * 100.0;
}
BENCHMARK(BM_UiFpsAccuracy)->Arg(60)->Arg(120)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShareToIMessage12Megapixels(benchmark::State& state)
{
    constexpr int kWidth = 4000;
    constexpr int kHeight = 3000;
    testing_support::TemporaryDirectory directory;
    const std::string photo = (directory.path() / "photo.jpg").string();
    {
        const uikit::tests::Encoded jpeg = uikit::tests::jpegOf(uikit::tests::photoPixels(kWidth, kHeight, 3), kWidth,
                                                                kHeight, TJPF_RGB, TJSAMP_420, 90);
        std::ofstream(photo, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    uikit::tests::SimulatedDevice device;
    AppScript script;
    const std::string call = "m.shareToIMessage({message: 'A photo', url: '" + photo + "'})";

    double decode = 0;
    double png = 0;
    double rest = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        double cpu = threadCpuMilliseconds();
        const foundation::Value answer = script.resolved(call);
        const double whole = threadCpuMilliseconds() - cpu;
        state.SetIterationTime(millisecondsSince(start) / 1000.0);
        if (answer != foundation::Value("ok")) {
            state.SkipWithError("shareToIMessage did not answer ok");
            return;
        }

        cpu = threadCpuMilliseconds();
        const std::optional<uikit::UIImage> image = uikit::UIImage::imageWithContentsOfFile(photo);
        const double decoded = threadCpuMilliseconds() - cpu;
        if (!image) {
            state.SkipWithError("the JPEG did not decode");
            return;
        }
        cpu = threadCpuMilliseconds();
        const std::optional<foundation::Bytes> encoded = uikit::UIImagePNGRepresentation(*image);
        const double pngEncoded = threadCpuMilliseconds() - cpu;
        benchmark::DoNotOptimize(encoded);

        decode += decoded;
        png += pngEncoded;
        rest += whole - decoded - pngEncoded;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["decode_cpu_ms"] = decode / iterations;
    state.counters["png_cpu_ms"] = png / iterations;
    state.counters["rest_cpu_ms"] = rest / iterations;
}
BENCHMARK(BM_ShareToIMessage12Megapixels)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
