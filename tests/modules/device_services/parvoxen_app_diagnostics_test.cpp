// ParvoxenApp through the runtime: memory, media time, frame rate, VPN
// detection, the log line and the reload, with the module's clock, task
// information and reload command in the test's hands where it matters.

#include "tests/modules/device_services/device_services_test_support.h"

#include "modules/device_services/vpn_interfaces.h"
#include "platform/foundation/notification_center.h"
#include "platform/runtime/app/reload.h"
#include "tests/platform/uikit/uikit_test_support.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace parvoxen::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using testing_support::serveMainUntil;
using uikit::tests::SimulatedDevice;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// Returns the script's own module instance as the test subclass, so fields set on it steer what
// the module sees when the script calls it; the check is non-fatal.
std::shared_ptr<DrivenParvoxenApp> drivenModule(AppScript& script)
{
    std::shared_ptr<DrivenParvoxenApp> module = script.module<DrivenParvoxenApp>();
    EXPECT_TRUE(module);
    return module;
}

// total is physical memory and used is resident size, both in whole MiB rounded down: 3 GiB + 1
// MiB - 1 byte gives 3072, not 3073, and 1 MiB - 1 byte of resident memory gives 0.
TEST(ParvoxenAppDiagnosticsTest, MemoryInWholeMebibytes)
{
    struct Case {
        std::uint64_t physical;
        std::uint64_t resident;
        std::int64_t total;
        std::int64_t used;
    };
    // 1,572,863 bytes is one byte under 1.5 MiB, so 1.4999... truncates to 1; 200 << 20 bytes is
    // exactly 200 MiB and 8 << 30 bytes is 8192 MiB.
    const std::vector<Case> cases = {
        {3ull << 30, 1'572'863, 3072, 1},
        {(3ull << 30) + (1 << 20) - 1, (1 << 20) - 1, 3072, 0},
        {8ull << 30, 200ull << 20, 8192, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resident);
        // The physical size comes from the device profile, the resident size from the module's
        // field.
        SimulatedDevice device(R"({"physicalMemory": )" + std::to_string(c.physical) + "}");
        AppScript script(registryOf<DrivenParvoxenApp>());
        drivenModule(script)->residentSize = c.resident;
        EXPECT_EQ(script.resolved("m.getMemoryUsageInMb()"), Value(Dictionary{{"total", c.total}, {"used", c.used}}));
    }
}

// Without residentSize set the module reports this process's real memory; when task information
// fails, the rejection has only name, code and message, no domain.
TEST(ParvoxenAppDiagnosticsTest, MemoryOfThisProcessOrTheTaskInformationFailure)
{
    SimulatedDevice device;
    AppScript script(registryOf<DrivenParvoxenApp>());
    const Value memory = script.resolved("m.getMemoryUsageInMb()");
    ASSERT_TRUE(memory.asDictionary());
    const std::int64_t* total = memory.asDictionary()->find("total")->asInteger();
    const std::int64_t* used = memory.asDictionary()->find("used")->asInteger();
    ASSERT_TRUE(total && used);
    EXPECT_GT(*used, 0) << "a running engine takes more than a MiB";
    EXPECT_GT(*total, *used);

    // Set on the same script: the failure shows on the very next call.
    drivenModule(script)->taskInfoFails = true;
    EXPECT_EQ(script.rejected("m.getMemoryUsageInMb()"),
              (Dictionary{{"name", "Error"}, {"code", "error"}, {"message", "Failed to get memory usage"}}));
}

// Seconds become milliseconds by multiplying by 1000 and dropping the fraction, capped at
// 2147483647, the largest 32-bit signed integer.
TEST(ParvoxenAppDiagnosticsTest, MediaTimeDropsTheFractionAndSaturates)
{
    SimulatedDevice device;
    AppScript script(registryOf<DrivenParvoxenApp>());
    auto module = drivenModule(script);
    // 1.2349 s is 1234.9 ms and answers 1234; 2147483.6469 s is 2147483646.9 ms and answers
    // 2147483646; from 2147483.648 s on the product passes the cap and every answer is 2147483647.
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {0.0, 0},
        {1.2349, 1234},
        {86400.0009999, 86400000},
        {2147483.6469, 2147483646},
        {2147483.6479, 2147483647},
        {2147483.648, 2147483647},
        {24.86 * 86400, 2147483647},
        {30.0 * 86400, 2147483647},
    };
    for (const auto& [seconds, milliseconds] : cases) {
        SCOPED_TRACE(seconds);
        // A one-item list, so the next read returns this time.
        module->mediaTimes = {seconds};
        const Value answer = script.resolved("m.getMediaTime()");
        EXPECT_EQ(answer, Value(milliseconds));
    }
    // With the list empty the module reads the real clock, which is never negative.
    module->mediaTimes.clear();
    const Value real = script.resolved("m.getMediaTime()");
    ASSERT_TRUE(real.asInteger());
    EXPECT_GE(*real.asInteger(), 0);
}

// The answer is the frames counted divided by the time between the two reads, not by the nominal
// second.
TEST(ParvoxenAppDiagnosticsTest, FrameRateIsFramesOverTheTimeMeasured)
{
    SimulatedDevice device;
    AppScript script(registryOf<DrivenParvoxenApp>());
    auto module = drivenModule(script);
    // Real display-link frames then only raise displayFrames; the count the answer uses grows only
    // through driveFrames.
    module->ignoreDisplayFrames = true;
    module->mediaTimes = {500.0, 501.02};

    // start returns before the answer; waiting for the first time read makes sure the measurement
    // began before any frame is driven.
    script.start("m.getUiFps()");
    ASSERT_TRUE(serveMainUntil([&] { return module->mediaTimeReads == 1; })) << "the measurement started";
    // 61 frames over 501.02 - 500.0 = 1.02 s.
    module->driveFrames(61);
    const Dictionary outcome = script.next();
    const Value* result = outcome.find("value");
    ASSERT_TRUE(result && result->asDictionary());
    const Value* fps = result->asDictionary()->find("fps");
    ASSERT_TRUE(fps && fps->asNumber());
    EXPECT_NEAR(*fps->asNumber(), 59.8039, 1e-3) << "61 frames over 1.02 s, not over the nominal second";
    // One read at the start, one at the completion.
    EXPECT_EQ(module->mediaTimeReads, 2);
    EXPECT_GT(module->displayFrames, 0) << "the display link ran meanwhile";
}

// The second call starts the shared measurement over; the first completion
// stops the link and reports the frames since the second call over the time
// since then; the second completion finds no link and reports the same frames
// over its full second.
TEST(ParvoxenAppDiagnosticsTest, OverlappingMeasurementsShareOneStateAndLeaveNoLinkRunning)
{
    SimulatedDevice device;
    AppScript script(registryOf<DrivenParvoxenApp>());
    auto module = drivenModule(script);
    module->ignoreDisplayFrames = true;
    // Reads in order: the first call starts at 10.0, the second restarts at 10.3, the first
    // completion reads 11.0 and the second 11.3.
    module->mediaTimes = {10.0, 10.3, 11.0, 11.3};

    script.evaluate(R"JS(
        const fps = (answer) => Math.round(answer.fps * 1000) / 1000;
        const first = m.getUiFps();
        setTimeout(() => Promise.all([first, m.getUiFps()]).then(
            (answers) => report({value: answers.map(fps)})), 300);
    )JS");
    ASSERT_TRUE(serveMainUntil([&] { return module->mediaTimeReads == 1; }));
    // These 5 frames are lost when the second call restarts the count.
    module->driveFrames(5);
    ASSERT_TRUE(serveMainUntil([&] { return module->mediaTimeReads == 2; }));
    // 20 frames: 20 / (11.0 - 10.3) = 28.571 for the first answer and 20 / (11.3 - 10.3) = 20 for
    // the second.
    module->driveFrames(20);
    ASSERT_TRUE(serveMainUntil([&] { return module->mediaTimeReads == 3; })) << "the first completion";
    EXPECT_GT(module->displayFrames, 0);
    const int framesAtFirstCompletion = module->displayFrames;
    // The script rounds fps to three decimals, so the answers compare exactly.
    EXPECT_EQ(script.next(), (Dictionary{{"value", Array{28.571, 20}}}));

    // About six refreshes at 60 Hz; no frame may come after the completions.
    bool idle = false;
    // The count taken at the first completion must not grow while the main queue keeps being
    // served.
    dispatch::Queue::main().asyncAfter(std::chrono::milliseconds(100), [&] { idle = true; });
    ASSERT_TRUE(serveMainUntil([&] { return idle; }));
    EXPECT_EQ(module->displayFrames, framesAtFirstCompletion);
}

// A VPN is an interface whose name begins with utun, ipsec, tun, ppp or tap, matched with case and
// from the start: UTUN0, en-tun, en0 and pdp_ip0 do not count, and without proxy settings nothing
// counts.
TEST(ParvoxenAppDiagnosticsTest, VpnIsAnInterfaceNamedLikeOne)
{
    struct Case {
        std::string profile;
        bool vpn;
    };
    const std::vector<Case> cases = {
        {R"({"proxyInterfaces": ["en0", "utun3"]})", true},
        {R"({"proxyInterfaces": ["ipsec0"]})", true},
        {R"({"proxyInterfaces": ["tun0"]})", true},
        {R"({"proxyInterfaces": ["ppp0"]})", true},
        {R"({"proxyInterfaces": ["tap1"]})", true},
        {R"({"proxyInterfaces": ["en0", "pdp_ip0"]})", false},
        {R"({"proxyInterfaces": ["UTUN0", "en-tun"]})", false},
        {R"({"proxyInterfaces": ["utun3"], "proxySettingsAvailable": false})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        SimulatedDevice device(c.profile);
        AppScript script;
        EXPECT_EQ(script.resolved("m.isVpnConnected()"), Value(c.vpn));
    }
}

TEST(ParvoxenAppDiagnosticsTest, VpnNeedsPerInterfaceSettings)
{
    // No settings, settings without __SCOPED__, an array under it or an empty dictionary all give
    // false; only a dictionary keyed by a VPN-like interface name gives true.
    EXPECT_FALSE(listsVpnInterface(std::nullopt));
    EXPECT_FALSE(listsVpnInterface(Dictionary{{"HTTPEnable", 0}}));
    EXPECT_FALSE(listsVpnInterface(Dictionary{{"__SCOPED__", Array{"utun0"}}}));
    EXPECT_FALSE(listsVpnInterface(Dictionary{{"__SCOPED__", Dictionary{}}}));
    EXPECT_TRUE(listsVpnInterface(Dictionary{{"__SCOPED__", Dictionary{{"utun0", Dictionary{}}}}}));
}

// The message is logged as one line after ": NativeParvoxenApp ", format directives printed
// literally and the newline written as a backslash and n, so it cannot start a second line.
TEST(ParvoxenAppDiagnosticsTest, LogWritesTheMessageAsDataOnOneLine)
{
    SimulatedDevice device;
    AppScript script;
    runtime::tests::CapturedOutput output;
    // The raw C++ string hands the script a backslash and n, which the script turns into a real
    // newline; log returns no promise, so the result is undefined.
    EXPECT_EQ(script.resolvedOnceRun(R"(m.log('100% %@ %s %n\nforged line'))"), Value("<undefined>"));
    output.restore();
    EXPECT_THAT(output.standardError(), HasSubstr(R"(: NativeParvoxenApp 100% %@ %s %n\nforged line)" "\n"));
    EXPECT_THAT(output.standardError(), ::testing::Not(HasSubstr("\nforged line")));
}

// restart from another thread blocks until the reload has run on the main thread, so the main
// thread must be served while the worker waits.
TEST(ParvoxenAppDiagnosticsTest, RestartFromAnotherThreadReturnsOnceTheReloadRanOnTheMainThread)
{
    SimulatedDevice device;
    AppScript script(registryOf<DrivenParvoxenApp>());
    auto module = drivenModule(script);

    std::atomic<bool> returned{false};
    std::vector<DrivenParvoxenApp::Reload> reloadsWhenReturned;
    std::thread background([&] {
        module->restart("from a worker");
        // The reload list is only touched on the main thread, which waits for `returned`.
        reloadsWhenReturned = module->reloads;
        returned = true;
    });
    // Serving the main queue here is what lets the worker's reload run; joining first would wait
    // forever.
    ASSERT_TRUE(serveMainUntil([&] { return returned.load(); }));
    background.join();
    // The copy taken right after restart returned already holds the reload.
    ASSERT_THAT(reloadsWhenReturned, SizeIs(1));
    EXPECT_EQ(reloadsWhenReturned[0].reason, "from a worker");
    EXPECT_TRUE(reloadsWhenReturned[0].onMainThread);

    // From the script the call already runs on the main thread and adds a second reload.
    EXPECT_EQ(script.resolvedOnceRun("m.restart('from the script')"), Value("<undefined>"));
    ASSERT_THAT(module->reloads, SizeIs(2));
    EXPECT_EQ(module->reloads[1].reason, "from the script");
    EXPECT_TRUE(module->reloads[1].onMainThread);
}

// The plain module's restart posts the runtime's reload notification with the reason as its only
// user info.
TEST(ParvoxenAppDiagnosticsTest, RestartAsksTheRuntimeToReload)
{
    SimulatedDevice device;
    AppScript script;
    std::vector<Dictionary> reloads;
    // The observer appends each notification's user info to the list; the handle is kept for the
    // whole test.
    foundation::Observation observation = foundation::NotificationCenter::defaultCenter().addObserver(
        &reloads, runtime::kRuntimeReloadNotification,
        [&](const foundation::Notification& notification) { reloads.push_back(notification.userInfo); });
    EXPECT_EQ(script.resolvedOnceRun("m.restart('settings changed')"), Value("<undefined>"));
    // The notification arrives only once the main queue is served.
    ASSERT_TRUE(serveMainUntil([&] { return !reloads.empty(); }));
    EXPECT_EQ(reloads[0], (Dictionary{{"reason", "settings changed"}}));
}

} // namespace
} // namespace parvoxen::tests
