// Live Activities through the host program: a push token sent on the control
// channel reaches the script's listener, activities outlast a relaunch on the
// same data directory, and a start that cannot be kept there is refused.

#include "tests/e2e/device_log_json.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/test_bundle.h"
#include "tests/platform/device/temporary_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Lists what is there; starts one activity when nothing is.
const char* const kBundle = R"JS(
AppRegistry.registerRunnable('Parvoxen', () => {
    const m = NativeModules.LiveActivityManager;
    new NativeEventEmitter(m).addListener('onPushTokenUpdate', (e) => console.log('token ' + e.id + ' ' + e.token));
    m.listAllActivities().then((list) => {
        console.log('listed ' + JSON.stringify(list));
        if (list.length === 0)
            return m.startActivity('{"title":"e2e"}').then((id) => console.log('started ' + id));
        return m.getPushTokenForActivity(list[0].id).then((token) => console.log('current token ' + token));
    });
});
)JS";

class LiveActivityHostTest : public ::testing::Test {
protected:
    LiveActivityHostTest() { e2e::writeTestBundle(app(), kBundle); }

    fs::path app() const { return directory_.path() / "app"; }
    fs::path deviceLogFile(int launch) const { return directory_.path() / ("device-" + std::to_string(launch) + ".jsonl"); }

    std::unique_ptr<testing_support::ChildProcess> launch(int number)
    {
        return e2e::launchHost({.app = app(),
                                .data = directory_.path() / "data",
                                .deviceLog = deviceLogFile(number),
                                .standardError = directory_.path() / ("stderr-" + std::to_string(number) + ".txt")});
    }

    testing_support::TemporaryDirectory directory_;
};

TEST_F(LiveActivityHostTest, PushTokensReachTheScriptAndActivitiesOutlastARelaunch)
{
    std::string id;
    {
        auto host = launch(1);
        ASSERT_TRUE(host->waitForLine("listed []")) << host->standardError();
        while (std::optional<std::string> line = host->readLine()) {
            if (line->rfind("started ", 0) == 0) {
                id = line->substr(8);
                break;
            }
        }
        ASSERT_FALSE(id.empty()) << host->standardError();
        host->writeLine("push-token " + id + " 00ABcdEF");
        ASSERT_TRUE(host->waitForLine("token " + id + " 00abcdef")) << host->standardError();
        EXPECT_EQ(host->finish(), 0) << host->standardError();

        std::vector<json> log = e2e::readDeviceLog(deviceLogFile(1));
        auto issued = e2e::findEvent(log, "activity.pushToken");
        ASSERT_TRUE(issued);
        EXPECT_EQ(log[*issued]["id"], id);
        EXPECT_EQ(log[*issued]["token"], "00abcdef");
    }
    {
        auto host = launch(2);
        ASSERT_TRUE(host->waitForLine(R"(listed [{"id":")" + id + R"(","data":"{\"title\":\"e2e\"}"}])"))
            << host->standardError();
        ASSERT_TRUE(host->waitForLine("current token 00abcdef")) << host->standardError();
        EXPECT_EQ(host->finish(), 0) << host->standardError();
        EXPECT_FALSE(e2e::findEvent(e2e::readDeviceLog(deviceLogFile(2)), "activity.request"))
            << "the kept activity is listed, not started again";
    }
}

TEST_F(LiveActivityHostTest, AStartThatCannotBeKeptIsRefused)
{
    e2e::writeFile(app() / "main.jsbundle", R"JS(
AppRegistry.registerRunnable('Parvoxen', () => {
    NativeModules.LiveActivityManager.startActivity('{"title":"e2e"}').then(
        (id) => console.log('started ' + id), (e) => console.log('refused ' + e.code));
});
)JS");
    fs::create_directories(directory_.path() / "data");
    e2e::writeFile(directory_.path() / "data" / "ActivityKit", "not a directory");
    auto host = launch(1);
    std::optional<std::string> line = host->readLine();
    ASSERT_TRUE(line) << host->standardError();
    EXPECT_EQ(line->rfind("refused Error requesting Live Activity The activity could not be kept: ", 0), 0u) << *line;
    EXPECT_EQ(host->finish(), 0) << host->standardError();
    EXPECT_TRUE(e2e::findEvent(e2e::readDeviceLog(deviceLogFile(1)), "activity.requestFailed"));
}

} // namespace
