// Promise settlements on their way to the script: many in one drain of the
// script thread's queue, late ones, and the ids of the script context's
// promise table that pending promises hold.

#include "script_harness.h"

#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/modules/module_registry.h"
#include "platform/runtime/modules/script_module.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace runtime::tests {
namespace {

using foundation::Value;
using ::testing::HasSubstr;
using testing_support::serveMainUntil;

// Keeps the callbacks of its calls until the test settles or drops them.
class HeldModule : public ScriptModule {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods()
    {
        return {exportMethod("hold:(double)value resolver:(PromiseResolve)resolve rejecter:(PromiseReject)reject",
                             &HeldModule::hold)};
    }

    void hold(double value, PromiseResolve resolve, PromiseReject reject)
    {
        std::lock_guard lock(mutex);
        calls.push_back({value, std::move(resolve), std::move(reject)});
    }

    struct Call {
        double value;
        PromiseResolve resolve;
        PromiseReject reject;
    };
    static std::vector<Call> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
    static std::size_t count()
    {
        std::lock_guard lock(mutex);
        return calls.size();
    }

    static inline std::mutex mutex;
    static inline std::vector<Call> calls;
};

class SettlementTest : public ::testing::Test {
protected:
    SettlementTest() { registry.add(moduleClassOf<HeldModule>("HeldModule")); }
    ~SettlementTest() override { HeldModule::take(); }

    // Holds the script thread until the returned flag is set, so that what is
    // queued meanwhile reaches the script in one drain.
    static void holdScriptThread(ScriptHarness& harness, std::atomic<bool>& release)
    {
        ASSERT_TRUE(harness.runtime().postToScript([&](ScriptContext&) { release.wait(false); }));
    }

    static std::size_t pendingCount(ScriptHarness& harness)
    {
        std::size_t count = 0;
        harness.onScriptThread([&](ScriptContext& script) { count = script.promises().pendingCount(); });
        return count;
    }

    ModuleRegistry registry;
};

// Settled from a pool thread while the script thread is busy, a thousand
// settlements are drained together: in the order they were made, each promise's
// callbacks running before the next settles, and every id is released.
TEST_F(SettlementTest, ManySettlementsInOneDrainArriveInOrder)
{
    constexpr int kCalls = 1000;
    ScriptHarness harness(R"JS(
        const m = NativeModules.HeldModule;
        const seen = [];
        let outOfOrder = 0;
        const calls = [];
        for (let i = 0; i < 1000; i++)
            calls.push(m.hold(i).then((v) => {
                if (v !== seen.length) outOfOrder++;
                seen.push(v);
                // A promise job queued by this callback runs before the next settlement.
                Promise.resolve().then(() => { if (seen.length !== v + 1) outOfOrder++; });
            }, (e) => { seen.push(e.message); }));
        Promise.all(calls).then(() => report([seen.length, outOfOrder]));
        report('issued');
    )JS", &registry);
    ASSERT_EQ(harness.reports(1), std::vector<Value>{"issued"});
    ASSERT_TRUE(serveMainUntil([] { return HeldModule::count() == kCalls; }));
    EXPECT_EQ(pendingCount(harness), std::size_t{kCalls});

    std::atomic<bool> release{false};
    holdScriptThread(harness, release);
    std::vector<HeldModule::Call> calls = HeldModule::take();
    dispatch::Queue::global().async([&] {
        for (auto& call : calls)
            call.resolve(call.value);
        release = true;
        release.notify_one();
    });
    EXPECT_EQ(harness.reports(2)[1], Value(foundation::Array{kCalls, 0}));
    EXPECT_EQ(pendingCount(harness), 0u);
}

// A second settlement is logged and dropped; settlements after the runtime has
// ended are dropped; callbacks dropped unsettled release their id; the handle
// table reuses a slot under a new id, and an old id finds nothing.
TEST_F(SettlementTest, LateSecondAndAbandonedSettlementsAreHarmless)
{
    CapturedOutput output;
    std::vector<HeldModule::Call> afterTheEnd;
    {
        ScriptHarness harness(R"JS(
            const m = NativeModules.HeldModule;
            globalThis.issue = (n) => { for (let i = 0; i < n; i++) m.hold(i).then(report, report); };
            issue(3);
        )JS", &registry);
        ASSERT_TRUE(serveMainUntil([] { return HeldModule::count() == 3; }));
        std::vector<HeldModule::Call> calls = HeldModule::take();
        calls[0].resolve(Value("first"));
        calls[0].reject("late", "the further reject");
        calls[0].resolve(Value("again"));
        EXPECT_EQ(harness.reports(1), std::vector<Value>{"first"});
        calls.erase(calls.begin());
        EXPECT_EQ(pendingCount(harness), 2u);
        calls.clear(); // dropped unsettled
        ASSERT_TRUE(serveMainUntil([&] { return pendingCount(harness) == 0; }));

        harness.onScriptThread([](ScriptContext& script) {
            JSContextRef ctx = script.context();
            ScriptContext::HandleId old = script.retain(JSValueMakeNumber(ctx, 1));
            script.release(old);
            ScriptContext::HandleId reused = script.retain(JSValueMakeNumber(ctx, 2));
            EXPECT_NE(reused, old);
            EXPECT_EQ(script.retained(old), nullptr);
            script.release(old); // stale: leaves the new holder alone
            EXPECT_EQ(JSValueToNumber(ctx, script.retained(reused), nullptr), 2);
            script.release(reused);
            EXPECT_EQ(script.retainedCount(), 0u);
        });

        harness.onScriptThread([](ScriptContext& script) {
            JSValueRef exception = nullptr;
            script.evaluate("issue(2)", "test.js", &exception);
        });
        ASSERT_TRUE(serveMainUntil([] { return HeldModule::count() == 2; }));
        afterTheEnd = HeldModule::take();
    }
    afterTheEnd[0].resolve(Value("after the end"));
    afterTheEnd[1].reject("late", "after the end");
    afterTheEnd.clear();
    output.restore();
    EXPECT_THAT(output.standardError(),
                HasSubstr("Promise of HeldModule.hold is already settled; the further reject is dropped"));
    EXPECT_THAT(output.standardError(),
                HasSubstr("Promise of HeldModule.hold is already settled; the further resolve is dropped"));
}

// A promise method keeps to the engine's own Promise and apply whatever the
// bundle replaces; it is named, is no constructor, and refuses a bad argument
// at once, before any promise is made.
TEST_F(SettlementTest, PromiseMethodsHoldAgainstWhatTheScriptReplaces)
{
    ScriptHarness harness(R"JS(
        const m = NativeModules.HeldModule;
        const EnginePromise = Promise;
        globalThis.Promise = function () { throw new Error('replaced Promise'); };
        Function.prototype.apply = function () { throw new Error('replaced apply'); };
        let notConstructor = false;
        try { new m.hold(1); } catch (e) { notConstructor = e instanceof TypeError; }
        let refused = '';
        try { m.hold('one'); } catch (e) { refused = e.message; }
        const held = m.hold(2);
        report([m.hold.name, notConstructor, refused, held instanceof EnginePromise]);
        held.then(report);
    )JS", &registry);
    EXPECT_EQ(harness.reports(1)[0],
              Value(foundation::Array{"hold", true, "HeldModule.hold: argument 1 (value) must be a number, not a string",
                                      true}));
    ASSERT_TRUE(serveMainUntil([] { return HeldModule::count() == 1; }));
    HeldModule::take()[0].resolve(Value(5));
    EXPECT_EQ(harness.reports(2)[1], Value(5));
    EXPECT_EQ(pendingCount(harness), 0u);
}

} // namespace
} // namespace runtime::tests
