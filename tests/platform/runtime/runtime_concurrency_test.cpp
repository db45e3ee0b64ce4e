// Many threads settling promises and sending events at once; a runtime ending
// while native work is still in flight. Runs under ThreadSanitizer.

#include "script_harness.h"
#include "test_modules.h"

#include <gmock/gmock.h>

#include <latch>

namespace runtime::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

// Each settleFromPool(8) call posts eight pool tasks that race to settle one promise. Each
// script-side handler bumps that call's own counter, so any count other than 1 turns the report
// into 'twice' instead of 200.
TEST(RuntimeConcurrencyTest, RacingSettlementsReachTheScriptOncePerCall)
{
    CapturedOutput output; // the dropped settlements log a line each
    ScriptHarness harness(R"JS(
        const m = NativeModules.ProbeModule;
        const calls = [];
        for (let i = 0; i < 200; i++) {
            let settled = 0;
            calls.push(m.settleFromPool(8).then(() => ++settled, () => ++settled).then(() => settled));
        }
        Promise.all(calls).then((counts) => report(counts.every((n) => n === 1) ? calls.length : 'twice'));
    )JS");
    EXPECT_EQ(harness.reports(1), std::vector<Value>{200});
}

TEST(RuntimeConcurrencyTest, EventsFromManyThreadsAllArrive)
{
    // The bundle's 2000 is kThreads * kEachThread (4 * 500), so changing either constant means
    // changing the script too.
    constexpr int kThreads = 4;
    constexpr int kEachThread = 500;
    ScriptHarness harness(R"JS(
        const seen = new Map();
        let total = 0;
        new NativeEventEmitter(NativeModules.EventProbe).addListener('onPong', ({thread, i}) => {
            // Events of one sender arrive in the order it sent them.
            if ((seen.get(thread) ?? -1) !== i - 1) report('out of order');
            seen.set(thread, i);
            if (++total === 2000) report(total);
        });
        report('ready');
    )JS");
    // Waiting for 'ready' means the listener is registered before any sender starts.
    ASSERT_EQ(harness.reports(1), std::vector<Value>{"ready"});
    auto module = harness.module<EventProbe>("EventProbe");
    // The latch releases all senders at once, so their sendEvent calls overlap rather than running
    // one after another.
    std::latch started(kThreads);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            started.arrive_and_wait();
            for (int i = 0; i < kEachThread; ++i)
                module->sendEvent("onPong", Dictionary{{"thread", t}, {"i", i}});
        });
    for (auto& sender : senders)
        sender.join();
    // An 'out of order' report would land before the total and break this comparison.
    EXPECT_EQ(harness.reports(2), (std::vector<Value>{"ready", kThreads * kEachThread}));
}

// Runs three rounds of the same teardown race. In each round a zero-delay interval keeps issuing
// ProbeModule calls while a native thread floods events, and then the harness is destroyed
// mid-traffic.
TEST(RuntimeConcurrencyTest, EndingWhileCallsAndEventsAreInFlight)
{
    CapturedOutput output;
    for (int round = 0; round < 3; ++round) {
        // These live outside the harness block because the sender lambda captures them by
        // reference and keeps running after the runtime has ended.
        std::shared_ptr<EventProbe> module;
        std::atomic<bool> stop{false};
        std::thread sender;
        {
            ScriptHarness harness(R"JS(
                const m = NativeModules.ProbeModule;
                new NativeEventEmitter(NativeModules.EventProbe).addListener('onPong', () => {});
                setInterval(() => {
                    for (let i = 0; i < 20; i++) { m.settleFromPool(2); m.dropCallbacks(); m.echo(i); }
                }, 0);
                setTimeout(() => report('busy'), 10);
            )JS");
            // The result is unused; this only waits until the interval has had time to start
            // issuing calls.
            harness.reports(1);
            module = harness.module<EventProbe>("EventProbe");
            sender = std::thread([&] {
                while (!stop)
                    module->sendEvent("onPong", Dictionary{{"x", 1}});
            });
        } // invalidated here, with the sender still sending
        // The flag is raised only after the harness destructor has invalidated the runtime, so
        // events keep arriving throughout teardown.
        stop = true;
        sender.join();
        // The module outlives its runtime harmlessly.
        module->sendEvent("onPong", Dictionary{});
    }
}

} // namespace
} // namespace runtime::tests
