// The cost of N Live Activity requests made together, as a module's queued
// starts make them, until every caller has heard back: each is written to the
// data directory (the whole activities file, flushed) before its completion
// runs. Changes that arrive together share writes, so the time per request
// should stay about level as N grows.

#include "tests/platform/activitykit/activity_test_support.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <memory>

namespace {

// The attributes, content and device of the ActivityKit tests.
using activitykit::tests::makeDevice;
using activitykit::tests::Trip;
using activitykit::tests::TripAttributes;
using activitykit::tests::tripContent;

void BM_RequestsMadeTogether(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const auto content = tripContent(R"({"title":"Bus 12","stop":3})");
    for (auto _ : state) {
        state.PauseTiming();
        auto directory = std::make_unique<testing_support::TemporaryDirectory>();
        auto scope = std::make_unique<device::ScopedDevice>(makeDevice(directory->path()));
        auto remaining = std::make_shared<std::atomic<int>>(count);
        auto failed = std::make_shared<std::atomic<bool>>(false);
        auto allHeard = std::make_shared<std::promise<void>>();
        state.ResumeTiming();

        for (int i = 0; i < count; ++i) {
            Trip::request(TripAttributes{}, content, activitykit::PushType::token,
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
