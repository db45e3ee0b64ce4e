// RNScreenshotDetection through the runtime: screenshots taken on the simulated
// device reach the script's listeners, and only while there are some.

#include "modules/app_events/screenshot_detection.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/application.h"
#include "platform/uikit/application_notifications.h"
#include "tests/platform/runtime/script_harness.h"
#include "tests/platform/runtime/value_printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvoxen::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

// The bundle reports the module's sorted keys once as it loads; listen() adds one more
// subscription each time it is called, each reporting {shot: body}, and unlistenAll() removes
// every subscription made so far.
const char* const kBundle = R"JS(
    const m = NativeModules.RNScreenshotDetection;
    const emitter = new NativeEventEmitter(m);
    let subscriptions = [];
    globalThis.listen = () => subscriptions.push(emitter.addListener('onScreenshotTaken', (body) => report({shot: body})));
    globalThis.unlistenAll = () => { subscriptions.forEach((s) => s.remove()); subscriptions = []; };
    report(Object.keys(m).sort());
)JS";

class ScreenshotDetectionTest : public testing::Test {
protected:
    // What the script reported since the last call, once it has run `source`.
    std::vector<Value> after(const std::string& source)
    {
        // The trailing 'done' report guarantees at least one report past those already seen, so
        // the wait below always has something to end on, even when the source itself reports
        // nothing.
        harness_.evaluate(source + "; report('done');");
        // All reports so far, asking for at least one more than were seen; the last of them is the
        // 'done' marker.
        std::vector<Value> all = harness_.reports(seen_ + 1);
        // Skips what was seen and drops the marker: with seen_ 1 and reports [keys, shot, shot,
        // done], recent is [shot, shot].
        std::vector<Value> recent(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end() - 1);
        seen_ = all.size();
        return recent;
    }

    static void takeScreenshot()
    {
        // Posted with the shared application as its object, which is what the module's observer is
        // expected to receive.
        foundation::NotificationCenter::defaultCenter().post(uikit::UIApplicationUserDidTakeScreenshotNotification,
                                                             &uikit::UIApplication::sharedApplication());
    }

    runtime::tests::ScriptHarness harness_{kBundle};
    // Starts at 1 so the bundle's key report never shows up in after().
    std::size_t seen_ = 1;
};

TEST_F(ScreenshotDetectionTest, OnlyTheEventEmittersMethodsAreExported)
{
    // The keys were sorted by the script, so this holds whatever order the module exports them in.
    EXPECT_EQ(harness_.reports(1)[0], Value(Array{"addListener", "removeListeners"}));
}

TEST_F(ScreenshotDetectionTest, EachScreenshotReachesTheScriptOnlyWhileItListens)
{
    // A screenshot event's body is an empty object.
    const Value shot = Dictionary{{"shot", Dictionary{}}};
    takeScreenshot();
    EXPECT_EQ(after(""), std::vector<Value>{}) << "no listener yet";

    // Later assertions call after("") again, so only reports that follow the command count.
    after("listen()");
    takeScreenshot();
    takeScreenshot();
    EXPECT_EQ(after(""), (std::vector<Value>{shot, shot})) << "one event each, an empty object";

    // The first subscription is still there, so there are two listeners now.
    after("listen()");
    takeScreenshot();
    EXPECT_EQ(after(""), (std::vector<Value>{shot, shot})) << "once for each of two listeners";

    after("unlistenAll()");
    takeScreenshot();
    EXPECT_EQ(after(""), std::vector<Value>{}) << "the last listener was removed";

    after("listen()");
    takeScreenshot();
    // A fresh listener after all were removed still gets events.
    EXPECT_EQ(after(""), std::vector<Value>{shot}) << "it kept observing meanwhile";
}

} // namespace
} // namespace parvoxen::tests
