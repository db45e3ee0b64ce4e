// A hop to a serial queue and back: the caller posts to a serial queue, whose item
// posts back to where the caller waits. Reported as time per round trip.

#include "platform/dispatch/queue.h"

#include <benchmark/benchmark.h>

#include <asio/post.hpp>

#include <atomic>
#include <semaphore>

namespace {

using dispatch::Queue;

// The caller is a plain thread blocked on a semaphore.
void BM_SerialRoundTripFromThread(benchmark::State& state)
{
    const Queue queue = Queue::serial("bench.hop");
    std::binary_semaphore back{0};
    for (auto _ : state) {
        queue.async([&back] { back.release(); });
        back.acquire();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialRoundTripFromThread)->UseRealTime();

// The caller is itself a serial queue: queue to queue and back, as a module's method
// queue hands work to another queue and continues with the answer.
void BM_SerialRoundTripFromQueue(benchmark::State& state)
{
    const Queue caller = Queue::serial("bench.caller");
    const Queue callee = Queue::serial("bench.callee");
    constexpr int batch = 1000;
    std::binary_semaphore batchDone{0};
    struct Hop {
        const Queue& caller;
        const Queue& callee;
        std::binary_semaphore& done;
        int left = 0;
        void go()
        {
            if (left-- == 0) {
                done.release();
                return;
            }
            callee.async([this] { caller.async([this] { go(); }); });
        }
    } hop{caller, callee, batchDone};
    for (auto _ : state) {
        hop.left = batch;
        caller.async([&hop] { hop.go(); });
        batchDone.acquire();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["ns_per_round_trip"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * batch,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SerialRoundTripFromQueue)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
