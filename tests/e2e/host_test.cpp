// The host program end to end: a test bundle, a device profile, control lines
// and the device log.

#include "tests/e2e/device_log_json.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/test_bundle.h"
#include "tests/platform/device/temporary_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const char* const kListeningBundle = R"JS(
AppRegistry.registerRunnable('Parvoxen', (parameters) => {
    console.log('run ' + JSON.stringify(parameters));
    Linking.addEventListener('url', (event) => console.log('url ' + event.url));
    Linking.getInitialURL().then((url) => console.log('initial ' + url));
});
)JS";

const char* const kSilentBundle = R"JS(
AppRegistry.registerRunnable('Parvoxen', () => console.log('ready'));
)JS";

const char* const kStoryboardWithInitialController = R"(<?xml version="1.0" encoding="UTF-8"?>
<document type="storyboard" version="3.0" initialViewController="launch">
  <scenes><scene sceneID="s"><objects>
    <viewController id="launch" sceneMemberID="viewController"><view key="view" id="v">
      <color key="backgroundColor" red="0.25" green="0.5" blue="0.75" alpha="1" colorSpace="custom" customColorSpace="sRGB"/>
    </view></viewController>
  </objects></scene></scenes>
</document>
)";

class HostTest : public ::testing::Test {
protected:
    HostTest() { makeBundle(kListeningBundle); }

    fs::path app() const { return directory_.path() / "app"; }
    fs::path deviceLogFile() const { return directory_.path() / "device-log.jsonl"; }

    void makeBundle(const std::string& script, std::optional<bool> bridgeless = std::nullopt,
                    const char* storyboard = kStoryboardWithInitialController)
    {
        e2e::writeTestBundle(app(), script, bridgeless, storyboard);
    }

    std::unique_ptr<testing_support::ChildProcess> start(std::vector<std::string> extra = {})
    {
        return e2e::launchHost({.app = app(),
                                .data = directory_.path() / "data",
                                .deviceLog = deviceLogFile(),
                                .standardError = directory_.path() / "stderr.txt",
                                .extra = std::move(extra)});
    }

    std::vector<json> deviceLog() const { return e2e::readDeviceLog(deviceLogFile()); }

    std::vector<json> events(std::string_view name) const { return e2e::eventsNamed(deviceLogFile(), name); }

    testing_support::TemporaryDirectory directory_;
};

TEST_F(HostTest, LaunchesInOrderAndExitsCleanlyAtTheEndOfControlInput)
{
    auto host = start();
    ASSERT_TRUE(host->waitForLine(R"(run {"rootTag":1,"initialProps":{}})")) << host->standardError();
    EXPECT_EQ(host->finish(), 0) << host->standardError();

    std::vector<json> log = deviceLog();
    auto window = e2e::findEvent(log, "window.makeKeyAndVisible");
    ASSERT_TRUE(window);
    auto cloud = e2e::findEvent(log, "cloudAppServices.configure", *window);
    ASSERT_TRUE(cloud) << "the cloud client is configured after the window is shown";
    EXPECT_TRUE(e2e::findEvent(log, "backgroundFetch.didFinishLaunching", *cloud));
    EXPECT_EQ(log[*window]["frame"], (json{{"x", 0.0}, {"y", 0.0}, {"width", 393.0}, {"height", 852.0}}));
}

TEST_F(HostTest, LaunchURLReachesTheScriptAndWithoutOneThereAreNoLaunchOptions)
{
    {
        auto host = start();
        ASSERT_TRUE(host->waitForLine("initial null")) << host->standardError();
        EXPECT_EQ(host->finish(), 0);
        auto starts = events("runtime.start");
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_TRUE(starts[0]["launchOptionKeys"].is_null()) << "no launch options at all, not an empty dictionary";
    }
    {
        auto host = start({"--launch-url", "parvoxen://launched?x=1"});
        ASSERT_TRUE(host->waitForLine("initial parvoxen://launched?x=1")) << host->standardError();
        EXPECT_EQ(host->finish(), 0);
        auto starts = events("runtime.start");
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0]["launchOptionKeys"], json::array({"UIApplicationLaunchOptionsURLKey"}));
    }
}

TEST_F(HostTest, URLsReachTheScriptAndTheSignInClient)
{
    auto host = start();
    ASSERT_TRUE(host->waitForLine("initial null")) << host->standardError();
    host->writeLine("url parvoxen://item/7");
    ASSERT_TRUE(host->waitForLine("url parvoxen://item/7"));
    host->writeLine("user-activity https://parvoxen.example/a");
    ASSERT_TRUE(host->waitForLine("url https://parvoxen.example/a"));
    EXPECT_EQ(host->finish(), 0);

    auto signIn = events("signIn.handleURL");
    ASSERT_EQ(signIn.size(), 1u) << "user activities never reach the sign-in client";
    EXPECT_EQ(signIn[0]["url"], "parvoxen://item/7");
    auto urls = events("url");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0]["handled"], true);
    auto activities = events("user-activity");
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0]["handled"], true);
}

TEST_F(HostTest, AURLOnlyTheSignInClientTakesIsHandled)
{
    makeBundle(kSilentBundle);
    auto host = start();
    ASSERT_TRUE(host->waitForLine("ready")) << host->standardError();
    host->writeLine("url com.parvoxen.signin:/oauth?code=1");
    host->writeLine("url parvoxen://nobody-listens");
    host->writeLine("user-activity https://parvoxen.example/nobody");
    EXPECT_EQ(host->finish(), 0);

    auto urls = events("url");
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0]["handled"], true);
    EXPECT_EQ(urls[1]["handled"], false);
    EXPECT_EQ(events("signIn.handleURL").size(), 2u);
    auto activities = events("user-activity");
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0]["handled"], false);
}

TEST_F(HostTest, EveryCommandsErrorNamesTheCommandOnce)
{
    struct BadLine {
        const char* command;
        const char* line;
        const char* report;
    };
    const BadLine bad[] = {
        {"wait", "wait soon", "wait: usage: wait MS, a whole number of milliseconds from 0 to 2147483647"},
        {"terminate", "terminate now", "terminate: usage: terminate"},
        {"url", "url", "url: usage: url URL [SOURCE-APPLICATION]"},
        {"url", "url http://[broken", "url: \"http://[broken\" is not a URL"},
        {"user-activity", "user-activity http://[broken", "user-activity: \"http://[broken\" is not a URL"},
        {"state", "state sideways", "state: usage: state active|inactive|background"},
        {"screenshot", "screenshot now", "screenshot: usage: screenshot"},
        {"push-token", "push-token A1 0g", "push-token: \"0g\" is not hexadecimal with two digits per byte"},
        {"push-token", "push-token A1 00", "push-token: no current activity has the id A1"},
        {"activity-push", "activity-push A1", "activity-push: usage: activity-push ID JSON"},
        {"activity-push", "activity-push A1 {}", "activity-push: no current activity has the id A1"},
        {"activities", "activities now", "activities: usage: activities"},
        {"compose-result", "compose-result sent",
         "compose-result: usage: compose-result N (a whole number: 0 cancelled, 1 sent, 2 failed)"},
        {"compose-result", "compose-result 1", "compose-result: no message composer is on screen"},
        {"pasteboard", "pasteboard now", "pasteboard: usage: pasteboard"},
        {"ad-event", "ad-event 999 AD_CLICKED", "ad-event: there is no banner 999"},
        {"ad-event", "ad-event 1", "ad-event: usage: ad-event N NAME [INFO]"},
        {"ad-resize", "ad-resize x 320 50", "ad-resize: \"x\" is not a banner number"},
        {"ad-impression", "ad-impression", "ad-impression: usage: ad-impression N"},
    };
    makeBundle(kSilentBundle);
    auto host = start();
    ASSERT_TRUE(host->waitForLine("ready")) << host->standardError();
    for (const BadLine& line : bad)
        host->writeLine(line.line);
    host->writeLine("frobnicate");
    EXPECT_EQ(host->finish(), 0);

    const std::string errors = host->standardError();
    for (std::size_t index = 0; index < std::size(bad); ++index) {
        EXPECT_NE(errors.find("control line " + std::to_string(index + 1) + " of standard input: " +
                              bad[index].report + "; skipped\n"),
                  std::string::npos)
            << bad[index].line << "\nin:\n" << errors;
    }
    // The table holds every command the host knows.
    const std::string known = "(known: ";
    const std::size_t from = errors.find(known);
    ASSERT_NE(from, std::string::npos) << errors;
    std::string names = errors.substr(from + known.size(), errors.find(')', from) - from - known.size());
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = std::min(names.find(", ", start), names.size());
        const std::string name = names.substr(start, end - start);
        EXPECT_TRUE(std::any_of(std::begin(bad), std::end(bad),
                                [&](const BadLine& line) { return line.command == name; }))
            << "no bad line for " << name;
        start = end + 2;
    }
}

TEST_F(HostTest, RuntimeModeSelectsTheRootView)
{
    struct Case {
        std::optional<bool> bridgeless;
        const char* storyboard;
        std::string view;
        json backgroundColor;
        json loadingView;
    };
    const json white = {{"red", 1.0}, {"green", 1.0}, {"blue", 1.0}, {"alpha", 1.0}};
    const std::vector<Case> cases = {
        {false, kStoryboardWithInitialController, "ClassicRootView", white, "UIView"},
        {false, e2e::kStoryboardWithoutInitialController, "ClassicRootView", "systemBackgroundColor", nullptr},
        {true, kStoryboardWithInitialController, "SurfaceRootView", "systemBackgroundColor", nullptr},
        {std::nullopt, kStoryboardWithInitialController, "SurfaceRootView", "systemBackgroundColor", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view + " " + (c.bridgeless ? (*c.bridgeless ? "true" : "false") : "absent"));
        makeBundle(kSilentBundle, c.bridgeless, c.storyboard);
        auto host = start();
        ASSERT_TRUE(host->waitForLine("ready")) << host->standardError();
        if (!c.loadingView.is_null()) {
            EXPECT_TRUE(e2e::waitForEvent(deviceLogFile(), "rootView.loadingViewHidden"));
        }
        EXPECT_EQ(host->finish(), 0);

        auto rootViews = events("runtime.rootView");
        ASSERT_EQ(rootViews.size(), 1u);
        EXPECT_EQ(rootViews[0]["view"], c.view);
        EXPECT_EQ(rootViews[0]["backgroundColor"], c.backgroundColor);
        EXPECT_EQ(rootViews[0]["loadingView"], c.loadingView);
        auto hidden = events("rootView.loadingViewHidden");
        EXPECT_EQ(hidden.size(), c.loadingView.is_null() ? 0u : 1u) << "the loading view fades once the script ran";
    }
}

TEST_F(HostTest, ABundleWithoutItsScriptFailsClearly)
{
    fs::remove(app() / "main.jsbundle");
    auto host = start();
    EXPECT_EQ(host->waitForExit(), 1);
    EXPECT_NE(host->standardError().find("main.jsbundle is missing: no file " + (app() / "main.jsbundle").string()),
              std::string::npos)
        << host->standardError();
}

// Files of the bundle that are directories, pipes or endless devices are refused
// with their path and the reason; none of them stops or blocks the host.
TEST_F(HostTest, BundleFilesThatAreNotRegularFilesAreRefusedClearly)
{
    struct Case {
        std::string file;
        std::string kind;
        std::optional<bool> bridgeless;
        int exitStatus;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"Info.plist", "directory", std::nullopt, 0, "it is a directory"},
        {"LaunchScreen.storyboard", "directory", false, 0, "it is a directory"},
        {"LaunchScreen.storyboard", "pipe", false, 0, "it is not a regular file"},
        {"LaunchScreen.storyboard", "/dev/zero", false, 0, "it is not a regular file"},
        {"main.jsbundle", "pipe", std::nullopt, 1, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " as " + c.kind);
        makeBundle(kSilentBundle, c.bridgeless);
        const fs::path file = app() / c.file;
        fs::remove_all(file);
        if (c.kind == "directory")
            fs::create_directory(file);
        else if (c.kind == "pipe")
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            fs::create_symlink(c.kind, file);

        auto host = start();
        if (c.exitStatus == 0) {
            ASSERT_TRUE(host->waitForLine("ready")) << host->standardError();
            EXPECT_EQ(host->finish(), 0);
        } else {
            EXPECT_EQ(host->waitForExit(), c.exitStatus);
        }
        // A directory's URL ends in a slash.
        const std::string error = host->standardError();
        EXPECT_TRUE(error.find("cannot read " + file.string() + ": " + c.reason) != std::string::npos
                    || error.find("cannot read " + file.string() + "/: " + c.reason) != std::string::npos)
            << error;
        fs::remove_all(file);
    }
}

TEST_F(HostTest, ASecondHostOnTheSameDataDirectoryIsRefused)
{
    const fs::path data = directory_.path() / "data";
    auto first = start();
    ASSERT_TRUE(first->waitForLine("initial null")) << first->standardError();

    auto second = e2e::launchHost({.app = app(),
                                   .data = data,
                                   .deviceLog = directory_.path() / "second-device-log.jsonl",
                                   .standardError = directory_.path() / "second-stderr.txt"});
    const int status = second->waitForExit();
    EXPECT_GT(status, 0);
    EXPECT_NE(second->standardError().find("the data directory " + data.string() + " is in use by another host"),
              std::string::npos)
        << second->standardError();

    first->writeLine("url parvoxen://still-running");
    EXPECT_TRUE(first->waitForLine("url parvoxen://still-running"));
    EXPECT_EQ(first->finish(), 0) << first->standardError();
}

TEST_F(HostTest, AnUnregisteredModuleNameIsFatal)
{
    makeBundle("AppRegistry.registerRunnable('SomethingElse', () => {});");
    auto host = start();
    EXPECT_EQ(host->waitForExit(), 1);
    EXPECT_NE(host->standardError().find("Parvoxen"), std::string::npos) << host->standardError();
}

TEST(DemoTest, TheDemoBundleRunsItsControlScriptAndExitsZero)
{
    testing_support::TemporaryDirectory directory;
    testing_support::ChildProcess host(
        {PV_HOST_EXECUTABLE, "--data", (directory.path() / "data").string(), "--control",
         PV_SOURCE_DIR "/bundle/demo.control"},
        directory.path() / "stderr.txt", testing_support::ChildProcess::Input::Pipe);
    EXPECT_TRUE(host.waitForLine(R"(url received: "parvoxen://welcome?from=demo")")) << host.standardError();
    EXPECT_TRUE(host.waitForLine("screenshot taken: {}")) << host.standardError();
    EXPECT_EQ(host.finish(), 0) << host.standardError();
}

} // namespace
