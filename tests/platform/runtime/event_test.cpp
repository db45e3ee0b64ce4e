// Events from native code to the script's listeners.

#include "script_harness.h"
#include "test_modules.h"

#include <gmock/gmock.h>

namespace runtime::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using ::testing::HasSubstr;

// Tests load scripts that subscribe through NativeEventEmitter to the EventProbe module, then
// check which listeners receive its events. They also check how many listeners the module counts
// and what goes to standard error when an event is dropped, refused, or listened for without being
// declared. Events are sent either from the script through m.ping or from the test through
// sendEvent.
TEST(EventTest, DeliveredToEveryListenerWhileSubscribed)
{
    CapturedOutput output;
    std::vector<Value> reports;
    {
        // ping(2) must deliver two onPing events, with i 0 and 1, before its promise resolves.
        // Each reaches both reporting listeners in the order they were added, while the throwing
        // listener is only logged. After all three are removed, ping(1) finds no listener and its
        // event is dropped.
        ScriptHarness harness(R"JS(
            const m = NativeModules.EventProbe;
            const first = new NativeEventEmitter(m).addListener('onPing', (body) => report(['a', body.i]));
            const second = new NativeEventEmitter(m).addListener('onPing', (body) => report(['b', body.i]));
            const failing = new NativeEventEmitter(m).addListener('onPing', () => { throw new Error('listener failure'); });
            m.ping(2).then(() => {
                report('pinged');
                first.remove();
                second.remove();
                failing.remove();
                first.remove(); // a second remove changes nothing
                return m.ping(1);
            }).then(() => report('done'));
        )JS");
        reports = harness.reports(6);
        // All removals, the repeated one included, must leave the module counting no listeners.
        EXPECT_EQ(harness.module<EventProbe>("EventProbe")->listenerCount(), 0);
    }
    output.restore();
    EXPECT_EQ(reports, (std::vector<Value>{Array{"a", 0}, Array{"b", 0}, Array{"a", 1}, Array{"b", 1}, "pinged",
                                           "done"}));
    EXPECT_THAT(output.standardError(), HasSubstr("Uncaught Error: listener failure"));
    EXPECT_THAT(output.standardError(), HasSubstr("Event \"onPing\" of EventProbe is dropped: no listeners"));
}

TEST(EventTest, SentFromNativeCodeOnAnyThread)
{
    // The script reports its listener count, so the test knows the listener is in place before it
    // sends.
    ScriptHarness harness(R"JS(
        const emitter = new NativeEventEmitter(NativeModules.EventProbe);
        emitter.addListener('onPong', (body) => report(body));
        report(emitter.listenerCount('onPong'));
    )JS");
    ASSERT_EQ(harness.reports(1), std::vector<Value>{1});
    auto module = harness.module<EventProbe>("EventProbe");
    EXPECT_EQ(module->listenerCount(), 1);
    // The Date inside the body must reach the listener and compare equal to what was sent.
    module->sendEvent("onPong", Dictionary{{"from", "test"}, {"when", foundation::Date{1.5}}});
    auto reports = harness.reports(2);
    EXPECT_EQ(reports[1], Value(Dictionary{{"from", "test"}, {"when", foundation::Date{1.5}}}));
}

// An event name missing from EventProbe's supported list is logged and not delivered. Building an
// emitter over a module that sends no events throws.
TEST(EventTest, UndeclaredEventIsRefused)
{
    CapturedOutput output;
    std::vector<Value> reports;
    {
        ScriptHarness harness(R"JS(
            const emitter = new NativeEventEmitter(NativeModules.EventProbe);
            emitter.addListener('onPong', (body) => report(body));
            try { new NativeEventEmitter(NativeModules.ProbeModule); } catch (e) { report(e.message); }
        )JS");
        harness.reports(1);
        auto module = harness.module<EventProbe>("EventProbe");
        module->sendEvent("onUnknown", Dictionary{{"x", 1}});
        // This onPong still arrives after the refusal, so only the undeclared event is dropped.
        module->sendEvent("onPong", Dictionary{{"x", 3}});
        reports = harness.reports(2);
    }
    output.restore();
    EXPECT_EQ(reports, (std::vector<Value>{"NativeEventEmitter: the module ProbeModule does not send events",
                                           Dictionary{{"x", 3}}}));
    EXPECT_THAT(output.standardError(),
                HasSubstr("Event \"onUnknown\" is refused: EventProbe does not list it among its supported events"));
}

// Listeners for undeclared names are still added, 1002 in all. The warning appears once for each
// name, however many listeners follow.
TEST(EventTest, ListenersForAnUndeclaredEventAreLoggedOncePerName)
{
    CapturedOutput output;
    {
        ScriptHarness harness(R"JS(
            const emitter = new NativeEventEmitter(NativeModules.EventProbe);
            for (let i = 0; i < 1000; i++) emitter.addListener('onUnknown', () => {});
            emitter.addListener('onOther', () => {});
            emitter.addListener('onOther', () => {});
            report('added');
        )JS");
        harness.reports(1);
        EXPECT_EQ(harness.module<EventProbe>("EventProbe")->listenerCount(), 1002);
    }
    output.restore();
    auto occurrences = [text = output.standardError()](const std::string& eventName) {
        std::string line = "A listener was added for \"" + eventName + "\", which EventProbe does not list";
        std::size_t count = 0;
        // Searching again from at + 1 counts every occurrence, overlapping ones included.
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(occurrences("onUnknown"), 1u);
    EXPECT_EQ(occurrences("onOther"), 1u);
}

TEST(EventTest, NoListenerAtAllDropsWithALogLine)
{
    CapturedOutput output;
    {
        ScriptHarness harness("report('loaded');");
        harness.reports(1);
        // With no listener ever added, the event is dropped with the same log line seen after
        // removal.
        harness.module<EventProbe>("EventProbe")->sendEvent("onPing", Dictionary{});
    }
    output.restore();
    EXPECT_THAT(output.standardError(), HasSubstr("Event \"onPing\" of EventProbe is dropped: no listeners"));
}

} // namespace
} // namespace runtime::tests
