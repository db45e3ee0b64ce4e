// UIApplicationMain runs a whole process, so these tests start a small host
// program (test_host_main.cpp) and follow it through its output and device log.

#include "tests/platform/device/temporary_directory.h"
#include "tests/support/child_process.h"
#include "tests/support/device_log_reader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace uikit {
namespace {

using Lines = std::vector<std::string>;
using testing_support::ChildProcess;

// Each test owns a fresh temporary directory, and the host is pointed at paths inside it for its
// app, data, device log and standard error, so no two tests share files.
class ApplicationMainTest : public testing::Test {
protected:
    // Only the App directory is created here; the other paths given to the host are not made in
    // advance.
    ApplicationMainTest() { std::filesystem::create_directories(appDirectory()); }

    std::filesystem::path appDirectory() const { return directory.path() / "App"; }
    std::filesystem::path logFile() const { return directory.path() / "device.log"; }
    std::filesystem::path file(const std::string& name, const std::string& contents) const
    {
        std::filesystem::path path = directory.path() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned.
        std::ofstream(path) << contents;
        return path;
    }

    // The host with the test's directories and log, then `extra` options.
    std::unique_ptr<ChildProcess> start(const Lines& extra, const std::map<std::string, std::string>& environment = {},
                                        ChildProcess::Input input = ChildProcess::Input::Empty)
    {
        // Every run gets the same app, data and device-log paths, and `extra` is appended after
        // them.
        Lines arguments{
            UIKIT_TEST_HOST, "--app",           appDirectory().string(), "--data", (directory.path() / "data").string(),
            "--device-log",  logFile().string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // Standard error goes to stderr.txt in the test directory, which the start-up failure test
        // reads back through standardError().
        return std::make_unique<ChildProcess>(arguments, directory.path() / "stderr.txt", input, environment);
    }

    // Runs the host to its end; answers its exit status and fills `output`.
    int run(const Lines& extra, Lines& output, const std::map<std::string, std::string>& environment = {})
    {
        std::unique_ptr<ChildProcess> host = start(extra, environment);
        const int status = host->finish();
        // The output is taken only after finish(), so it holds what the host wrote up to its exit.
        output = host->output();
        return status;
    }

    std::vector<foundation::Dictionary> events(std::string_view name) const
    {
        // Reads the device log the host wrote and keeps only the records whose event is `name`.
        return testing_support::eventsNamed(logFile(), name);
    }

    testing_support::TemporaryDirectory directory;
};

TEST_F(ApplicationMainTest, LaunchesRunsTheControlCommandsAndTerminates)
{
    // The profile sets the screen size that the key window's frame is checked against below.
    std::filesystem::path profile = file("device.json", R"({"screenWidth": 375, "screenHeight": 667})");
    // Background then active should give four lifecycle notifications, the two URLs differ only in
    // host, and the URL after terminate must have no effect.
    std::filesystem::path control = file("control.txt", "state background\n"
                                                        "state active\n"
                                                        "url myapp://handled/a\n"
                                                        "url myapp://elsewhere\n"
                                                        "user-activity https://example.com/item\n"
                                                        "screenshot\n"
                                                        "terminate\n"
                                                        "url myapp://handled/too-late\n");
    Lines output;
    // PV_TEST_PRINCIPAL picks the application class named in the first output line; without it the
    // launch line names UIApplication, as in the next test.
    ASSERT_EQ(run({"--device", profile.string(), "--control", control.string()}, output,
                  {{"PV_TEST_PRINCIPAL", "TestApplication"}}),
              0);
    // DidFinishLaunching and the first DidBecomeActive come from the launch itself, before any
    // control command, and nothing follows WillTerminate. The directory is printed on failure so
    // its log and stderr.txt can be inspected.
    EXPECT_EQ(output, (Lines{
                          "launch TestApplication without options",
                          "notification UIApplicationDidFinishLaunchingNotification",
                          "notification UIApplicationDidBecomeActiveNotification",
                          "notification UIApplicationWillResignActiveNotification",
                          "notification UIApplicationDidEnterBackgroundNotification",
                          "notification UIApplicationWillEnterForegroundNotification",
                          "notification UIApplicationDidBecomeActiveNotification",
                          "url myapp://handled/a",
                          "url myapp://elsewhere",
                          "user-activity https://example.com/item",
                          "notification UIApplicationUserDidTakeScreenshotNotification",
                          "notification UIApplicationWillTerminateNotification",
                      }))
        << directory.path();

    std::vector<foundation::Dictionary> shown = events("window.makeKeyAndVisible");
    // Exactly one window is shown, and its frame takes 375 by 667 from the profile.
    ASSERT_EQ(shown.size(), 1u);
    const foundation::Dictionary* frame = shown[0].find("frame")->asDictionary();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->find("width")->asNumber(), 375);
    EXPECT_EQ(frame->find("height")->asNumber(), 667);
    std::vector<foundation::Dictionary> urls = events("url");
    // Two URL events, not three: the first URL is handled, the second refused, and the URL after
    // terminate is never logged.
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(*urls[0].find("handled"), foundation::Value(true));
    EXPECT_EQ(*urls[1].find("handled"), foundation::Value(false));
    // The user activity is logged once, and its restoration handler is answered once.
    EXPECT_EQ(events("user-activity").size(), 1u);
    EXPECT_EQ(events("user-activity.restoration").size(), 1u);
}

TEST_F(ApplicationMainTest, ALaunchURLIsInTheLaunchOptionsAndThenOpened)
{
    std::filesystem::path control = file("control.txt", "");
    Lines output;
    // With an empty control file the host goes straight from launch to termination.
    ASSERT_EQ(run({"--launch-url", "myapp://handled/start", "--control", control.string()}, output), 0);
    // The launch URL appears in the launch line as a launch option, and it is opened after
    // DidFinishLaunching but before the application becomes active.
    EXPECT_EQ(output, (Lines{
                          "launch UIApplication myapp://handled/start",
                          "notification UIApplicationDidFinishLaunchingNotification",
                          "url myapp://handled/start",
                          "notification UIApplicationDidBecomeActiveNotification",
                          "notification UIApplicationWillTerminateNotification",
                      }));
    std::vector<foundation::Dictionary> urls = events("url");
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(*urls[0].find("handled"), foundation::Value(true));
}

TEST_F(ApplicationMainTest, ASignalEndsTheApplicationLikeTerminate)
{
    // SIGTERM and SIGINT are each checked against a fresh host.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Control commands from standard input, which stays open: only the signal ends it.
        auto host = start({"--control", "-"}, {}, ChildProcess::Input::Pipe);
        // Waiting for DidBecomeActive makes sure the signal arrives after launch has finished.
        ASSERT_TRUE(host->waitForLine("notification UIApplicationDidBecomeActiveNotification"));
        // The number of lines seen so far is kept so that only the lines written after the signal
        // are compared.
        const std::size_t seen = host->output().size();
        host->signal(signal);
        // A signal ends the host with status 0 and a single WillTerminate, just as the terminate
        // command does.
        EXPECT_EQ(host->waitForExit(), 0);
        EXPECT_EQ(Lines(host->output().begin() + static_cast<std::ptrdiff_t>(seen), host->output().end()),
                  (Lines{"notification UIApplicationWillTerminateNotification"}));
    }
}

TEST_F(ApplicationMainTest, HelpPrintsTheUsage)
{
    Lines output;
    ASSERT_EQ(run({"--help"}, output), 0);
    std::string text;
    // The lines are joined back into one text so the search can cover the whole usage.
    for (const std::string& line : output)
        text += line + "\n";
    EXPECT_NE(text.find("--launch-url"), std::string::npos) << text;
}

TEST_F(ApplicationMainTest, StartUpFailuresExitWithAClearMessage)
{
    struct Case {
        const char* name;
        Lines options;
        std::map<std::string, std::string> environment;
        int status;
        std::string message;
    };
    // Status 2 covers bad command-line options and the files they name, and status 1 covers
    // classes that cannot be found or are of the wrong kind. The bad profile file is written while
    // this table is built.
    const Case cases[] = {
        {"unknown option", {"--no-such-option"}, {}, 2, "--launch-url"},
        {"bad launch URL", {"--launch-url", "not a url"}, {}, 2, "not a url"},
        {"bad profile", {"--device", file("bad.json", R"({"screenWidth": "wide"})").string()}, {}, 2, "screenWidth"},
        {"unknown delegate", {}, {{"PV_TEST_DELEGATE", "NoSuchDelegate"}}, 1, "NoSuchDelegate"},
        {"delegate of the wrong kind", {}, {{"PV_TEST_DELEGATE", "TestApplication"}}, 1, "TestApplication"},
        {"unknown principal class", {}, {{"PV_TEST_PRINCIPAL", "NoSuchApplication"}}, 1, "NoSuchApplication"},
        {"unreadable control file", {"--control", (directory.path() / "missing.txt").string()}, {}, 2, "missing.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> environment = c.environment;
        // try_emplace adds the TestApplication principal only where a case sets none, so the
        // unknown-principal case keeps NoSuchApplication.
        environment.try_emplace("PV_TEST_PRINCIPAL", "TestApplication");
        auto host = start(c.options, environment);
        EXPECT_EQ(host->finish(), c.status);
        // Only part of the message is checked, such as the offending name or option, and the full
        // standard error is printed on failure.
        EXPECT_NE(host->standardError().find(c.message), std::string::npos) << host->standardError();
    }
}

} // namespace
} // namespace uikit
