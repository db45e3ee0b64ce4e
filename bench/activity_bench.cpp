// The cost of N Live Activity requests made together, as a module's queued
// starts make them, until every caller has heard back: each is written to the
// data directory (the whole activities file, flushed) before its completion
// runs. Changes that arrive together share writes, so the time per request
// should stay about level as N grows.

#include "platform/activitykit/activity.h"
#include "platform/device/device.h"
#include "tests/platform/device/temporary_directory.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct BenchAttributes {
    struct ContentState {
        std::string data;

        static foundation::Result<ContentState> decode(const foundation::Decoder& decoder)
        {
            foundation::Result<foundation::KeyedDecodingContainer> container = decoder.container();
            if (!container)
                return container.error();
            foundation::Result<std::string> data = container.value().decode<std::string>("data");
            if (!data)
                return data.error();
            return ContentState{std::move(data).value()};
        }
        void encode(foundation::Encoder& encoder) const { encoder.container().encode(data, "data"); }
    };

    static foundation::Result<BenchAttributes> decode(const foundation::Decoder&) { return BenchAttributes{}; }
    void encode(foundation::Encoder& encoder) const { encoder.container(); }
};

using BenchActivity = activitykit::Activity<BenchAttributes>;

device::Device makeDevice(const std::filesystem::path& directory)
{
    foundation::Result<device::Profile> profile = device::Profile::fromDictionary({}, "bench profile");
    foundation::Result<device::DeviceLog> log = device::DeviceLog::open(directory / "device.log");
    if (!profile || !log)
        throw std::runtime_error("cannot make the bench device");
    return device::Device(std::move(profile).value(), directory / "data", directory, std::move(log).value());
}

void BM_RequestsMadeTogether(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const activitykit::ActivityContent<BenchAttributes::ContentState> content{{R"({"title":"Bus 12","stop":3})"}, {}, 0};
    for (auto _ : state) {
        state.PauseTiming();
        auto directory = std::make_unique<testing_support::TemporaryDirectory>();
        auto scope = std::make_unique<device::ScopedDevice>(makeDevice(directory->path()));
        auto remaining = std::make_shared<std::atomic<int>>(count);
        auto failed = std::make_shared<std::atomic<bool>>(false);
        auto allHeard = std::make_shared<std::promise<void>>();
        state.ResumeTiming();

        for (int i = 0; i < count; ++i) {
            BenchActivity::request(BenchAttributes{}, content, activitykit::PushType::token,
                                   [remaining, failed, allHeard](auto requested) {
                                       if (!requested)
                                           *failed = true;
                                       if (--*remaining == 0)
                                           allHeard->set_value();
                                   });
        }
        allHeard->get_future().wait();

        state.PauseTiming();
        if (*failed)
            state.SkipWithError("a request failed");
        scope.reset();
        directory.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RequestsMadeTogether)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
