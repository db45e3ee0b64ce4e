// The application event observers through the host program: lifecycle
// transitions and screenshots reach the script, the lifecycle record outlasts a
// relaunch, and a host killed in the middle of a storm of transitions leaves a
// whole record that keeps everything it had synchronised.

#include "tests/e2e/host_process.h"
#include "tests/e2e/test_bundle.h"
#include "tests/modules/app_events/lifecycle_record.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/platform/runtime/value_printer.h"

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_reader.h"
#include "platform/foundation/property_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using ::testing::ElementsAre;
using app_events_testing::isWellFormedEntry;
using app_events_testing::millisecondsNow;
using app_events_testing::typesOf;

constexpr const char* kRecordKey = "AppLifecycleTracker_Events";

// Prints the record's types at start, then every event it hears.
const char* const kBundle = R"JS(
AppRegistry.registerRunnable('Parvoxen', () => {
    new NativeEventEmitter(NativeModules.RNScreenshotDetection)
        .addListener('onScreenshotTaken', (body) => console.log('screenshot ' + JSON.stringify(body)));
    const tracker = TurboModuleRegistry.get('AppLifecycleTracker');
    if (tracker === null) {
        console.log('no tracker');
    } else {
        console.log('record ' + JSON.stringify(tracker.getLifecycleEvents().map((entry) => entry.type)));
        tracker.onAppStateChange((event) => console.log('state ' + event.state));
    }
    console.log('ready');
});
)JS";

class AppEventsHostTest : public ::testing::Test {
protected:
    AppEventsHostTest() { e2e::writeTestBundle(app(), kBundle); }

    fs::path app() const { return directory_.path() / "app"; }

    std::unique_ptr<testing_support::ChildProcess> launch(int number)
    {
        const std::string suffix = "-" + std::to_string(number);
        return e2e::launchHost({.app = app(),
                                .data = directory_.path() / "data",
                                .deviceLog = directory_.path() / ("device" + suffix + ".jsonl"),
                                .standardError = directory_.path() / ("stderr" + suffix + ".txt")});
    }

    // The standard user defaults of the test bundle's domain.
    fs::path defaultsFile() const
    {
        return directory_.path() / "data" / "Library" / "Preferences"
               / (std::string(e2e::kTestBundleIdentifier) + ".plist");
    }

    // What the defaults file holds under the record's key;
    // none when there is no file or no such key. A file that does not parse
    // fails the test.
    std::optional<Value> storedRecord() const
    {
        foundation::Result<std::string> bytes = foundation::readFile(defaultsFile(), foundation::FileKind::Store);
        if (!bytes) {
            if (bytes.error().code() != ENOENT)
                ADD_FAILURE() << bytes.error().localizedDescription();
            return std::nullopt;
        }
        foundation::Result<Value> parsed = foundation::parsePropertyList(bytes.value());
        if (!parsed || !parsed.value().asDictionary()) {
            ADD_FAILURE() << "the defaults file is no property-list dictionary: "
                          << (parsed ? "another kind" : parsed.error().localizedDescription());
            return std::nullopt;
        }
        const Value* record = parsed.value().asDictionary()->find(kRecordKey);
        return record ? std::optional<Value>(*record) : std::nullopt;
    }

    testing_support::TemporaryDirectory directory_;
};

TEST_F(AppEventsHostTest, TransitionsAndScreenshotsReachTheScriptAndTheRecordOutlastsARelaunch)
{
    {
        auto host = launch(1);
        ASSERT_TRUE(host->waitForLine("ready")) << host->standardError();
        host->writeLine("state background");
        ASSERT_TRUE(host->waitForLine("state background"));
        host->writeLine("state active");
        ASSERT_TRUE(host->waitForLine("state active"));
        host->writeLine("screenshot");
        ASSERT_TRUE(host->waitForLine("screenshot {}"));
        EXPECT_EQ(host->finish(), 0) << host->standardError();
        std::vector<std::string> heard = host->output();
        ASSERT_GE(heard.size(), 6u);
        heard.resize(6); // "state terminated" may still arrive as the host ends
        EXPECT_THAT(heard, ElementsAre(R"(record ["foreground"])", "ready", "state inactive", "state background",
                                       "state active", "screenshot {}"));
    }
    {
        auto host = launch(2);
        ASSERT_TRUE(host->waitForLine(R"(record ["foreground","inactive","background","foreground","terminated",)"
                                      R"("foreground"])"))
            << host->standardError();
        EXPECT_EQ(host->finish(), 0);
    }
}

TEST_F(AppEventsHostTest, TheClassicModeHasNoTrackerAndStillReportsScreenshots)
{
    e2e::writeTestBundle(app(), kBundle, false);
    auto host = launch(1);
    ASSERT_TRUE(host->waitForLine("ready")) << host->standardError();
    host->writeLine("state background");
    host->writeLine("screenshot");
    ASSERT_TRUE(host->waitForLine("screenshot {}"));
    EXPECT_EQ(host->finish(), 0);
    EXPECT_THAT(host->output(), ElementsAre("no tracker", "ready", "screenshot {}"));
    EXPECT_EQ(storedRecord(), std::nullopt) << "nothing recorded without the module";
}

// Each round launches the host on the same data directory, sends a storm of
// transitions and kills the host at a random moment. Every event the script
// printed was recorded and synchronised before it was sent, so the record on
// disk must hold it; and it must still hold what the earlier rounds left.
TEST_F(AppEventsHostTest, AHostKilledDuringAStormOfTransitionsLosesNothingItHadSynchronised)
{
    const std::map<std::string, std::string> recordedTypeOf{
        {"inactive", "inactive"}, {"background", "background"}, {"active", "foreground"}};
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> killAfterMilliseconds(0, 120);
    // A full record from the start, so that every transition trims it.
    Array earlier;
    for (int index = 0; index < 100; ++index)
        earlier.push_back(Dictionary{{"type", "background"}, {"timestamp", static_cast<double>(index)}});
    ASSERT_TRUE(foundation::writeFileAtomically(
        defaultsFile(), foundation::toPropertyList(Dictionary{{kRecordKey, earlier}}).value()));
    for (int round = 1; round <= 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const double launchedAt = millisecondsNow();
        auto host = launch(round);
        ASSERT_TRUE(host->waitForLine("ready")) << host->standardError();
        for (int pair = 0; pair < 20; ++pair) {
            host->writeLine("state background");
            host->writeLine("state active");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMilliseconds(random)));
        host->kill();
        std::vector<std::string> heard;
        while (std::optional<std::string> line = host->readLine()) {
            if (line->rfind("state ", 0) == 0)
                heard.push_back(recordedTypeOf.at(line->substr(6)));
        }

        std::optional<Value> stored = storedRecord();
        ASSERT_TRUE(stored && stored->asArray()) << "the record is an array";
        const Array& record = *stored->asArray();
        ASSERT_LE(record.size(), 100u);
        ASSERT_TRUE(std::all_of(record.begin(), record.end(), isWellFormedEntry));
        auto firstOfLaunch = std::find_if(record.begin(), record.end(), [&](const Value& entry) {
            return *entry.asDictionary()->find("timestamp")->asReal() >= launchedAt;
        });
        const Array before(record.begin(), firstOfLaunch);
        const Array fresh(firstOfLaunch, record.end());

        std::size_t kept = std::min(earlier.size(), 100 - fresh.size());
        EXPECT_EQ(before, Array(earlier.end() - static_cast<std::ptrdiff_t>(kept), earlier.end()))
            << "the earlier rounds' newest entries, as many as fit";
        ASSERT_GE(fresh.size(), 1 + heard.size());
        std::vector<std::string> types = typesOf(fresh);
        EXPECT_EQ(types[0], "foreground") << "the creation";
        EXPECT_EQ(std::vector<std::string>(types.begin() + 1, types.begin() + 1 + static_cast<std::ptrdiff_t>(heard.size())),
                  heard);
        earlier = record;
    }
}

} // namespace
