// Direct-binding modules: TurboModuleRegistry, synchronous calls, event properties.

#include "binding_test_modules.h"
#include "value_printer.h"
#include "script_harness.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>

#include <latch>

namespace runtime::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using ::testing::HasSubstr;
using testing_support::serveMainUntil;

// The view managers linked into this binary play no part here.
const ModuleRegistry* noClassicModules()
{
    // The static lives for the whole process, so the returned pointer stays valid for every
    // harness that uses it.
    static ModuleRegistry none;
    return &none;
}

std::thread::id scriptThreadOf(ScriptHarness& harness)
{
    std::thread::id id;
    // id is read after onScriptThread returns, so this relies on that call waiting for the block
    // to run.
    harness.onScriptThread([&](ScriptContext&) { id = std::this_thread::get_id(); });
    return id;
}

TEST(GeneratedSpecBaseTest, AnEventBeforeTheCallbackIsInstalledIsDropped)
{
    // No runtime is involved here: the callback is set by hand on a bare spec base.
    NativeBindingProbeSpecBase module;
    module.emitOnPing(Dictionary{{"n", 1}});
    std::vector<std::pair<std::string, Value>> seen;
    module.setEventEmitterCallback([&](const std::string& name, const Value& body) { seen.emplace_back(name, body); });
    module.emitOnPing(Dictionary{{"n", 2}});
    // Clearing the callback drops events again. Of n = 1, 2 and 3, only n = 2 is seen.
    module.setEventEmitterCallback({});
    module.emitOnPing(Dictionary{{"n", 3}});
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, Value>>{{"onPing", Dictionary{{"n", 2}}}}));
}

TEST(DirectBindingTest, SynchronousCallsReturnTheirValueOnTheScriptThread)
{
    // The count is read first, so the expected serial is before + 1 whatever earlier tests
    // created.
    int before = BindingProbe::instancesMade();
    ScriptHarness harness(R"JS(
        const m = TurboModuleRegistry.get('BindingProbe');
        report(m.add(2, 3));
        report(m.add(1, 2, 'extra'));
        report(m.describe());
        report([typeof m.add, m.add.length, typeof m.onPing]);
        report(m === TurboModuleRegistry.get('BindingProbe') && m === TurboModuleRegistry.getEnforcing('BindingProbe'));
        const huge = []; huge.length = 2 ** 32 - 1;
        for (const attempt of [() => m.add('two', 1), () => m.add(1), () => m.fail(), () => m.add(huge, 1)]) {
            try { attempt(); report('no error'); } catch (e) { report(e.name + ': ' + e.message); }
        }
    )JS", noClassicModules());
    // Nine reports are expected: five values, then one per failing attempt.
    auto reports = harness.reports(9);
    // The extra argument is ignored (1 + 2 gives 3), and add.length is 2. The huge array, of
    // length 2**32 - 1, is still refused as an array, not as a number.
    EXPECT_EQ(reports, (std::vector<Value>{
                           5,
                           3,
                           Dictionary{{"createdOnMain", true}, {"serial", before + 1}},
                           Array{"function", 2, "function"},
                           true,
                           "TypeError: BindingProbe.add: argument 1 must be a number, not a string",
                           "TypeError: BindingProbe.add: argument 2 must not be null",
                           "Error: BindingProbe.fail failed: the probe failed",
                           "TypeError: BindingProbe.add: argument 1 must be a number, not an array",
                       }));
    // Two get calls and one getEnforcing share a single instance, so only one probe was made.
    EXPECT_EQ(BindingProbe::instancesMade(), before + 1);
    // add was last called by the script, so it must have run on the script thread.
    EXPECT_EQ(BindingProbe::latest()->lastCallThread(), scriptThreadOf(harness));
}

TEST(DirectBindingTest, ResultsDeclaredAsAnArrayOrAnObjectTakeOnlyThatKindOrNull)
{
    ScriptHarness harness(R"JS(
        const m = TurboModuleRegistry.get('BindingProbe');
        globalThis.askBoth = () => {
            for (const call of [() => m.storedAsArray(), () => m.storedAsObject()]) {
                try { report(call()); } catch (e) { report(e.name + ': ' + e.message); }
            }
        };
        report('ready');
    )JS", noClassicModules());
    ASSERT_EQ(harness.reports(1), std::vector<Value>{"ready"});
    auto probe = BindingProbe::latest();
    struct Case {
        Value stored;
        Value asArray, asObject;
    };
    // Each case gives a stored value and the expected answers from storedAsArray and
    // storedAsObject. Null passes both kinds.
    const Case cases[] = {
        {Array{1, "two"}, Array{1, "two"},
         "TypeError: BindingProbe.storedAsObject: the result must be an object, not an array"},
        {Dictionary{{"a", 1}}, "TypeError: BindingProbe.storedAsArray: the result must be an array, not an object",
         Dictionary{{"a", 1}}},
        {nullptr, nullptr, nullptr},
        {"text", "TypeError: BindingProbe.storedAsArray: the result must be an array, not a string",
         "TypeError: BindingProbe.storedAsObject: the result must be an object, not a string"},
    };
    // The count starts at 1 for 'ready' and grows by two per case. Only the last two reports are
    // compared each time.
    std::size_t count = 1;
    for (const Case& c : cases) {
        probe->setStored(c.stored);
        harness.evaluate("askBoth();");
        count += 2;
        auto reports = harness.reports(count);
        EXPECT_EQ(std::vector<Value>(reports.end() - 2, reports.end()), (std::vector<Value>{c.asArray, c.asObject}));
    }
}

// A runtime with direct-binding modules off, reporting through report().
std::vector<Value> runWithDirectBindingOff(const std::string& bundle, std::size_t count)
{
    TemporaryFile file(bundle);
    std::mutex mutex;
    std::vector<Value> reports;
    RuntimeOptions options;
    // With direct-binding modules off, TurboModuleRegistry finds no probe and none is created.
    options.directBindingModules = false;
    options.installGlobals = [&](ScriptContext& script) {
        script.setGlobal("report", script.makeFunction("report", [&](JSContextRef ctx, JSObjectRef,
                                                                     std::span<const JSValueRef> arguments,
                                                                     JSValueRef*) -> JSValueRef {
            // arguments[0] is read without a size check, so the bundles passed here call report
            // with an argument every time.
            auto value = toNativeValue(ctx, arguments[0]);
            std::lock_guard lock(mutex);
            reports.push_back(value ? value.value() : Value("unconvertible"));
            return nullptr;
        }));
    };
    Runtime runtime(file.url(), std::move(options));
    runtime.start();
    EXPECT_TRUE(serveMainUntil([&] {
        std::lock_guard lock(mutex);
        return reports.size() >= count;
    }));
    // The runtime is invalidated before returning, since its report function refers to the local
    // mutex and vector.
    runtime.invalidate();
    return reports;
}

TEST(DirectBindingTest, UnreachableWhenOffAndForNamesThatAreNoDirectBindingModule)
{
    int before = BindingProbe::instancesMade();
    EXPECT_EQ(runWithDirectBindingOff(R"JS(
                  report(TurboModuleRegistry.get('BindingProbe'));
                  try { TurboModuleRegistry.getEnforcing('BindingProbe'); } catch (e) { report(e.message); }
              )JS", 2),
              (std::vector<Value>{nullptr, "TurboModuleRegistry.getEnforcing: \"BindingProbe\" could not be found"}));
    // No probe was created while direct-binding modules were off.
    EXPECT_EQ(BindingProbe::instancesMade(), before);

    CapturedOutput output;
    std::vector<Value> reports;
    {
        // The harness is scoped so it has finished writing before the captured output is restored
        // and inspected.
        ScriptHarness harness(R"JS(
            report([TurboModuleRegistry.get('NoSuchModule'), TurboModuleRegistry.get('NotABinding'),
                    TurboModuleRegistry.get('NotABinding')]);
            try { TurboModuleRegistry.get(5); } catch (e) { report(e.name + ': ' + e.message); }
        )JS", noClassicModules());
        reports = harness.reports(2);
    }
    // Output is restored before the assertions, so their failure messages print normally.
    output.restore();
    EXPECT_EQ(reports, (std::vector<Value>{Array{nullptr, nullptr, nullptr},
                                           "TypeError: TurboModuleRegistry.get: the name must be a string"}));
    // Tried once per runtime.
    EXPECT_THAT(output.standardError(),
                HasSubstr("TurboModuleRegistry: NotABinding is unavailable: the class NotABinding is not a "
                          "direct-binding module"));
    // find equal to rfind means the message appears exactly once, although NotABinding was
    // requested twice.
    EXPECT_EQ(output.standardError().find("is unavailable"), output.standardError().rfind("is unavailable"));
}

TEST(DirectBindingTest, EventsReachSubscribersUntilTheyAreRemoved)
{
    ScriptHarness harness(R"JS(
        const m = TurboModuleRegistry.get('BindingProbe');
        const first = m.onPing((body) => report(['first', body]));
        m.onPing((body) => {
            if (body.n === 1) first.remove();
            report(['second', body]);
        });
        m.onPong((body) => report(['pong', body]));
        try { m.onPing('not a function'); } catch (e) { report(e.name + ': ' + e.message); }
        report('ready');
    )JS", noClassicModules());
    // Two reports come before the pings: the TypeError for the non-function listener, and 'ready'.
    ASSERT_EQ(harness.reports(2).back(), Value("ready"));
    auto probe = BindingProbe::latest();
    probe->emitOnPing(Dictionary{{"n", 1}});
    // Waiting for both n = 1 reports shows that first ran before the second listener removed it. n
    // = 2 then reaches the second listener alone.
    harness.reports(4);
    probe->emitOnPing(Dictionary{{"n", 2}});
    probe->emitEvent("onUnknown", Dictionary{{"n", 3}}); // no emitter of that name: dropped
    probe->emitEvent("onPong", Dictionary{{"n", 4}});
    auto reports = harness.reports(6);
    EXPECT_EQ(reports, (std::vector<Value>{
                           "TypeError: BindingProbe.onPing: the listener must be a function",
                           "ready",
                           Array{"first", Dictionary{{"n", 1}}},
                           Array{"second", Dictionary{{"n", 1}}},
                           Array{"second", Dictionary{{"n", 2}}},
                           Array{"pong", Dictionary{{"n", 4}}},
                       }));
    // Every report arrived on the script thread.
    EXPECT_EQ(harness.offThreadReports(), 0);
}

TEST(DirectBindingTest, EachRuntimeHasItsOwnInstanceAndEmittingAfterItsEndDoesNothing)
{
    const char* bundle = R"JS(
        const m = TurboModuleRegistry.get('BindingProbe');
        m.onPing((body) => report(body));
        report(m.describe().serial);
    )JS";
    std::shared_ptr<BindingProbe> first;
    {
        ScriptHarness harness(bundle, noClassicModules());
        auto serial = harness.reports(1)[0];
        first = BindingProbe::latest();
        EXPECT_EQ(serial, Value(first->serial));
    }
    ScriptHarness reloaded(bundle, noClassicModules());
    auto serial = reloaded.reports(1)[0];
    auto second = BindingProbe::latest();
    EXPECT_EQ(serial, Value(second->serial));
    EXPECT_NE(first, second);
    // The ended runtime's probe emits into nothing. The running one's event is the second report,
    // after its serial.
    first->emitOnPing(Dictionary{{"from", "the ended runtime"}});
    second->emitOnPing(Dictionary{{"from", "the running runtime"}});
    EXPECT_EQ(reloaded.reports(2)[1], Value(Dictionary{{"from", "the running runtime"}}));
}

TEST(DirectBindingConcurrencyTest, EventsFromManyThreadsArriveInEachSendersOrder)
{
    // 4 threads times 500 events gives the 2000 the listener counts to.
    constexpr int kThreads = 4;
    constexpr int kEachThread = 500;
    ScriptHarness harness(R"JS(
        const m = TurboModuleRegistry.get('BindingProbe');
        const seen = new Map();
        let total = 0;
        m.onPing(({thread, i}) => {
            if ((seen.get(thread) ?? -1) !== i - 1) report('out of order');
            seen.set(thread, i);
            if (++total === 2000) report(total);
        });
        // Subscribing and removing meanwhile changes nothing for the listener above.
        setInterval(() => m.onPing(() => {}).remove(), 0);
        report('ready');
    )JS", noClassicModules());
    ASSERT_EQ(harness.reports(1), std::vector<Value>{"ready"});
    auto probe = BindingProbe::latest();
    // The latch releases all senders together, so their events interleave as much as possible.
    std::latch started(kThreads);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            started.arrive_and_wait();
            for (int i = 0; i < kEachThread; ++i)
                probe->emitOnPing(Dictionary{{"thread", t}, {"i", i}});
        });
    for (auto& sender : senders)
        sender.join();
    // Any 'out of order' report would come before 2000 and make this comparison fail.
    EXPECT_EQ(harness.reports(2), (std::vector<Value>{"ready", kThreads * kEachThread}));
}

TEST(DirectBindingConcurrencyTest, EmittingWhileTheRuntimeEnds)
{
    // Three rounds give the race between ending and emitting more than one chance to show up.
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> stop{false};
        std::thread sender;
        std::shared_ptr<BindingProbe> probe;
        {
            ScriptHarness harness(R"JS(
                TurboModuleRegistry.get('BindingProbe').onPing(() => {});
                report('ready');
            )JS", noClassicModules());
            harness.reports(1);
            probe = BindingProbe::latest();
            // The sender keeps emitting while the harness is destroyed at the closing brace. The
            // probe stays alive through the shared_ptr held outside the scope.
            sender = std::thread([&] {
                while (!stop)
                    probe->emitOnPing(Dictionary{{"x", 1}});
            });
        }
        // stop is set only after the runtime has ended, so emitting overlapped its whole teardown.
        stop = true;
        sender.join();
    }
}

} // namespace
} // namespace runtime::tests
