// One share to Instagram Stories as the script makes it: a 12-megapixel
// photograph (4000 x 3000 JPEG at quality 90, 4:2:0, as a phone camera writes
// it) as background and a 512 x 512 PNG sticker, from files, with a link. The
// time is that of the whole call, script to promise; the counters split the
// fastest share:
//   share_ms    the fastest share
//   read_ms     reading both files
//   decode_ms   making both pictures
//   encode_ms   encoding both as PNG (png_pixel_MBps: their pixel bytes a second)
//   rest_ms     the rest: configuration, pasteboard, opening the URL, the runtime
// The steps are timed alone after each share, on the same files; each counter is
// the fastest of the iterations, which a busy machine disturbs least. The device
// keeps no log, as the phone keeps none.

#include "modules/story_share/rn_story_share_instagram.h"
#include "platform/foundation/json.h"
#include "platform/foundation/url_contents.h"
#include "platform/runtime/modules/module_registry.h"
#include "platform/uikit/image.h"
#include "platform/uikit/png_representation.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/platform/runtime/script_harness.h"
#include "tests/platform/uikit/image_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
namespace fixtures = uikit::tests;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void write(const std::filesystem::path& file, const fixtures::Encoded& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const runtime::ModuleRegistry& storyShareOnly()
{
    static runtime::ModuleRegistry* const registry = [] {
        auto* made = new runtime::ModuleRegistry;
        made->add(runtime::moduleClassOf<parvoxen::RNStoryShareInstagram>("RNStoryShareInstagram"));
        return made;
    }();
    return *registry;
}

struct StepTimes {
    double read = 0;
    double decode = 0;
    double encode = 0;
    double pixelBytes = 0;

    void keepFastest(const StepTimes& other)
    {
        read = std::min(read, other.read);
        decode = std::min(decode, other.decode);
        encode = std::min(encode, other.encode);
    }
};

// What the share does with each asset, step by step.
StepTimes timeSteps(const std::vector<foundation::URL>& assets)
{
    StepTimes times;
    for (const foundation::URL& asset : assets) {
        Clock::time_point start = Clock::now();
        foundation::Result<foundation::Bytes> bytes = foundation::dataWithContentsOfURL(asset);
        times.read += secondsSince(start);
        start = Clock::now();
        std::optional<uikit::UIImage> image = uikit::UIImage::imageWithData(bytes.value().data);
        times.decode += secondsSince(start);
        start = Clock::now();
        std::optional<foundation::Bytes> png = uikit::UIImagePNGRepresentation(*image);
        times.encode += secondsSince(start);
        times.pixelBytes += static_cast<double>(image->pixels().size());
        benchmark::DoNotOptimize(png);
    }
    return times;
}

void BM_ShareToInstagram12MegapixelBackgroundAndSticker(benchmark::State& state)
{
    testing_support::TemporaryDirectory directory;
    const std::filesystem::path photo = directory.path() / "photo.jpg";
    const std::filesystem::path sticker = directory.path() / "sticker.png";
    write(photo, fixtures::jpegOf(fixtures::photoPixels(4000, 3000, 3), 4000, 3000, TJPF_RGB, TJSAMP_420, 90));
    write(sticker, fixtures::stbPngOf(fixtures::photoPixels(512, 512, 4), 512, 512, 4));
    const foundation::Dictionary config{{"backgroundAsset", photo.string()},
                                        {"stickerAsset", sticker.string()},
                                        {"linkUrl", "https://parvoxen.example/story"},
                                        {"appId", "1234567890"}};
    const std::string call = "share(" + foundation::toJson(config).value() + ");";

    runtime::tests::ScriptHarness harness(R"JS(
        const m = NativeModules.RNStoryShareInstagram;
        globalThis.share = (config) => m.shareToInstagram(config).then(report, (e) => report(e.message));
        report('ready');
    )JS",
                                          &storyShareOnly());
    std::size_t reports = harness.reports(1).size();
    constexpr double kNone = std::numeric_limits<double>::infinity();
    double fastestShare = kNone;
    StepTimes fastest{kNone, kNone, kNone, 0};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::optional<std::string> thrown;
        harness.onScriptThread([&](runtime::ScriptContext& script) {
            JSValueRef exception = nullptr;
            script.evaluate(call, "bench.js", &exception);
            if (exception)
                thrown = script.describe(exception);
        });
        if (thrown) {
            state.SkipWithError(("the share threw: " + *thrown).c_str());
            return;
        }
        const foundation::Value outcome = harness.reports(++reports).back();
        const double share = secondsSince(start);
        state.SetIterationTime(share);
        if (outcome != foundation::Value("ok")) {
            state.SkipWithError("the share did not resolve \"ok\"");
            return;
        }
        fastestShare = std::min(fastestShare, share);
        const StepTimes steps =
            timeSteps({foundation::URL::fileURLWithPath(photo), foundation::URL::fileURLWithPath(sticker)});
        fastest.keepFastest(steps);
        fastest.pixelBytes = steps.pixelBytes;
    }
    state.counters["share_ms"] = fastestShare * 1e3;
    state.counters["read_ms"] = fastest.read * 1e3;
    state.counters["decode_ms"] = fastest.decode * 1e3;
    state.counters["encode_ms"] = fastest.encode * 1e3;
    state.counters["rest_ms"] = (fastestShare - fastest.read - fastest.decode - fastest.encode) * 1e3;
    state.counters["png_pixel_MBps"] = fastest.pixelBytes / 1e6 / fastest.encode;
}
BENCHMARK(BM_ShareToInstagram12MegapixelBackgroundAndSticker)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
