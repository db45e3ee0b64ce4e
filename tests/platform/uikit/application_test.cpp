/*
 * Tests the shared UIApplication inside the test process: state changes and the notifications
 * posted for them, state names, opening URLs against a simulated device's profile, and the named
 * application commands run against a recording delegate. Every test uses the one shared
 * application, so the fixture resets its state and delegate around each test and drains the main
 * queue so deferred completions cannot reach the next test. Notifications are caught by a recorder
 * that notes the application's state at each post, and device-log events are read back from a
 * SimulatedDevice.
 */
#include "platform/uikit/application.h"

#include "platform/dispatch/queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/application_commands.h"
#include "platform/uikit/application_notifications.h"
#include "tests/platform/uikit/uikit_test_support.h"
#include "tests/support/main_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace uikit {
namespace {

using State = UIApplicationState;

// The six notifications the recorder observes; DidFinishLaunching is not among them, so a recorder
// never hears launching.
constexpr const char* kLifecycleNotifications[] = {
    UIApplicationDidBecomeActiveNotification,    UIApplicationWillResignActiveNotification,
    UIApplicationDidEnterBackgroundNotification, UIApplicationWillEnterForegroundNotification,
    UIApplicationWillTerminateNotification,      UIApplicationUserDidTakeScreenshotNotification,
};

// Each notification heard, with the application's state at that moment.
class NotificationRecorder {
public:
    struct Heard {
        std::string name;
        // The state at the moment of the post shows which side of the change it came from; for
        // example, WillResignActive arrives while the state is still Active.
        State stateThen;
        friend bool operator==(const Heard&, const Heard&) = default;
        // Lets gtest print a readable name and state when a comparison of heard lists fails.
        friend std::ostream& operator<<(std::ostream& out, const Heard& heard)
        {
            return out << heard.name << " (" << nameOf(heard.stateThen) << ")";
        }
    };

    NotificationRecorder()
    {
        // The callbacks capture `this`, so a recorder must stay where it was built; the tests only
        // ever declare one as a local.
        for (const char* name : kLifecycleNotifications) {
            observations_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const foundation::Notification& notification) {
                    UIApplication& application = UIApplication::sharedApplication();
                    // Every notification must come from the shared application itself.
                    EXPECT_EQ(notification.sender, &application);
                    heard.push_back({notification.name, application.applicationState()});
                }));
        }
    }

    std::vector<Heard> heard;

private:
    // The registrations are kept for as long as the recorder lives.
    std::vector<foundation::Observation> observations_;
};

class ApplicationTest : public testing::Test {
protected:
    // Every test starts Inactive because the application is one shared object that outlives each
    // test.
    void SetUp() override { application().setApplicationState(State::Inactive); }
    void TearDown() override
    {
        // The delegate is cleared and the state reset before draining, so queued work finds no
        // delegate from this test.
        application().setDelegate(nullptr);
        application().setApplicationState(State::Inactive);
        // Drains completions still queued, such as those from openURL, so they cannot run during a
        // later test.
        testing_support::drainMainQueue();
    }
    static UIApplication& application() { return UIApplication::sharedApplication(); }
};

TEST_F(ApplicationTest, EveryStateChangePostsUIKitsNotificationsInOrder)
{
    struct Case {
        State from, to;
        std::vector<NotificationRecorder::Heard> expected;
    };
    // Setting a state posts only the steps between the two states. Active to Background gives
    // WillResignActive while still Active, then DidEnterBackground once Background; Background to
    // Inactive gives only WillEnterForeground, and setting the same state posts nothing.
    const Case cases[] = {
        {State::Inactive, State::Active, {{UIApplicationDidBecomeActiveNotification, State::Active}}},
        {State::Active, State::Inactive, {{UIApplicationWillResignActiveNotification, State::Active}}},
        {State::Active,
         State::Background,
         {{UIApplicationWillResignActiveNotification, State::Active},
          {UIApplicationDidEnterBackgroundNotification, State::Background}}},
        {State::Background,
         State::Active,
         {{UIApplicationWillEnterForegroundNotification, State::Background},
          {UIApplicationDidBecomeActiveNotification, State::Active}}},
        {State::Background, State::Inactive, {{UIApplicationWillEnterForegroundNotification, State::Background}}},
        {State::Inactive, State::Background, {{UIApplicationDidEnterBackgroundNotification, State::Background}}},
        {State::Active, State::Active, {}},
        {State::Inactive, State::Inactive, {}},
        {State::Background, State::Background, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.from)) + " -> " + nameOf(c.to));
        // The starting state is set before the recorder exists, so the notifications for reaching
        // it are not recorded.
        application().setApplicationState(c.from);
        NotificationRecorder recorder;
        application().setApplicationState(c.to);
        EXPECT_EQ(recorder.heard, c.expected);
        EXPECT_EQ(application().applicationState(), c.to);
    }
}

TEST_F(ApplicationTest, StateNamesRoundTripAndUnknownNamesAreRefused)
{
    for (State state : {State::Active, State::Inactive, State::Background})
        EXPECT_EQ(applicationStateNamed(nameOf(state)), state);
    // Capitalized "Active" is refused, so lookup is case-sensitive and the state names are not
    // spelled that way.
    EXPECT_EQ(applicationStateNamed("Active"), std::nullopt);
    EXPECT_EQ(applicationStateNamed(""), std::nullopt);
}

TEST_F(ApplicationTest, CanOpenURLFollowsTheProfilesSchemesWhateverTheirCase)
{
    tests::SimulatedDevice device(R"({"openableURLSchemes": ["instagram-stories", "MyApp"]})");
    // Each text here parses, so the optional URL is dereferenced without a check.
    auto canOpen = [&](const char* text) { return application().canOpenURL(*foundation::URL::parse(text)); };
    // Scheme matching ignores case both ways: an upper-case URL matches a lower-case entry, and
    // "myapp" matches the listed "MyApp".
    EXPECT_TRUE(canOpen("instagram-stories://share?source_application=x"));
    EXPECT_TRUE(canOpen("INSTAGRAM-STORIES://share"));
    EXPECT_TRUE(canOpen("myapp:path"));
    EXPECT_FALSE(canOpen("https://example.com")) << "not in this device's list";
    EXPECT_FALSE(canOpen("relative/path")) << "no scheme at all";
}

TEST_F(ApplicationTest, TheDefaultDeviceOpensTheCommonSchemes)
{
    tests::SimulatedDevice device;
    // Without a profile the device allows https, mailto, tel and instagram-stories, but not every
    // scheme.
    for (const char* url : {"https://example.com", "mailto:a@example.com", "tel:123", "instagram-stories://share"})
        EXPECT_TRUE(application().canOpenURL(*foundation::URL::parse(url))) << url;
    EXPECT_FALSE(application().canOpenURL(*foundation::URL::parse("unknown-app://x")));
}

TEST_F(ApplicationTest, ABadSchemeListInTheProfileIsAnErrorNamingIt)
{
    // Each profile is refused: a string instead of an array, a non-string entry, a scheme starting
    // with a digit, one containing a space, and an empty one.
    for (const char* json : {R"({"openableURLSchemes": "https"})", R"({"openableURLSchemes": ["https", 1]})",
                             R"({"openableURLSchemes": ["1abc"]})", R"({"openableURLSchemes": ["a b"]})",
                             R"({"openableURLSchemes": [""]})"}) {
        foundation::Result<device::Profile> profile = device::Profile::fromJson(json, "test");
        ASSERT_FALSE(profile) << json;
        EXPECT_NE(profile.error().localizedDescription().find("openableURLSchemes"), std::string::npos)
            << profile.error().localizedDescription();
    }
    // An empty list is valid, unlike an empty scheme inside it.
    EXPECT_TRUE(device::Profile::fromJson(R"({"openableURLSchemes": []})", "test"));
}

TEST_F(ApplicationTest, OpenURLLogsTheAttemptAndCompletesLaterOnMain)
{
    tests::SimulatedDevice device(R"({"openableURLSchemes": ["instagram-stories"]})");
    std::vector<bool> results;
    // The profile lists only instagram-stories, so this open succeeds and the https one fails even
    // with options given.
    application().openURL(*foundation::URL::parse("instagram-stories://share?source_application=app"), {},
                          [&](bool success) {
                              EXPECT_TRUE(dispatch::isMainThread());
                              results.push_back(success);
                          });
    application().openURL(*foundation::URL::parse("https://example.com"), {{"universal", true}},
                          [&](bool success) { results.push_back(success); });
    // A null completion is allowed; the attempt is still logged, which makes three events against
    // two results.
    application().openURL(*foundation::URL::parse("https://example.com/no-completion"), {}, nullptr);
    EXPECT_TRUE(results.empty()) << "completions never run inside the call";
    // Runs the main queue until both completions have run, each with its own answer.
    ASSERT_TRUE(testing_support::serveMainUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<bool>{true, false}));

    std::vector<foundation::Dictionary> opened = device.events("openURL");
    ASSERT_EQ(opened.size(), 3u);
    // The options key is absent when the options are empty and present only for the second
    // attempt.
    EXPECT_EQ(opened[0], (foundation::Dictionary{{"event", "openURL"},
                                                 {"url", "instagram-stories://share?source_application=app"},
                                                 {"opened", true}}));
    EXPECT_EQ(opened[1], (foundation::Dictionary{{"event", "openURL"},
                                                 {"url", "https://example.com"},
                                                 {"opened", false},
                                                 {"options", foundation::Dictionary{{"universal", true}}}}));
}

// A delegate that handles URLs whose host is "handled" and keeps what it was given.
class RecordingDelegate : public UIApplicationDelegate {
public:
    bool openURL(UIApplication&, const foundation::URL& url, const foundation::Dictionary& options) override
    {
        urls.push_back(url.absoluteString());
        lastOptions = options;
        return url.host() == "handled";
    }
    bool continueUserActivity(UIApplication&, const NSUserActivity& activity, RestorationHandler handler) override
    {
        activityTypes.push_back(activity.activityType());
        // An activity without a web page URL is recorded as "none".
        urls.push_back(activity.webpageURL() ? activity.webpageURL()->absoluteString() : "none");
        restorationHandler = std::move(handler);
        return true;
    }

    std::vector<std::string> urls;
    foundation::Dictionary lastOptions;
    std::vector<std::string> activityTypes;
    RestorationHandler restorationHandler;
};

// Records the web page URL of each activity it is asked to restore.
class RestoringResponder : public UIResponder {
public:
    void restoreUserActivityState(const NSUserActivity& activity) override
    {
        restored.push_back(activity.webpageURL()->absoluteString());
    }
    std::vector<std::string> restored;
};

class ApplicationCommandsTest : public ApplicationTest {
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        application().setDelegate(delegate);
        // Collects each command's run function under its name; run() uses at(), so an unknown name
        // throws instead of running nothing.
        for (ApplicationCommand& command : applicationCommands())
            commands.emplace(command.name, std::move(command.run));
    }

    foundation::Status run(const std::string& name, std::vector<std::string> arguments)
    {
        return commands.at(name)(arguments);
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::map<std::string, std::function<foundation::Status(const std::vector<std::string>&)>> commands;
};

TEST_F(ApplicationCommandsTest, UrlHandsTheURLToTheDelegateAndLogsItsAnswer)
{
    tests::SimulatedDevice device;
    EXPECT_TRUE(run("url", {"myapp://handled/path?x=1"}));
    EXPECT_TRUE(delegate->lastOptions.empty());
    // The optional second argument becomes the source-application option, while a single argument
    // leaves the options empty.
    EXPECT_TRUE(run("url", {"myapp://other", "com.example.browser"}));
    EXPECT_EQ(delegate->lastOptions,
              (foundation::Dictionary{{UIApplicationOpenURLOptionsSourceApplicationKey, "com.example.browser"}}));
    EXPECT_EQ(delegate->urls, (std::vector<std::string>{"myapp://handled/path?x=1", "myapp://other"}));

    application().setDelegate(nullptr);
    // The command still succeeds without a delegate, and the log records the URL as not handled.
    EXPECT_TRUE(run("url", {"myapp://handled"})) << "without a delegate nobody handles it";

    std::vector<foundation::Dictionary> logged = device.events("url");
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0],
              (foundation::Dictionary{{"event", "url"}, {"url", "myapp://handled/path?x=1"}, {"handled", true}}));
    EXPECT_EQ(*logged[1].find("handled"), foundation::Value(false));
    EXPECT_EQ(*logged[2].find("handled"), foundation::Value(false));
}

TEST_F(ApplicationCommandsTest, UserActivityCarriesABrowsingWebActivityAndItsRestorationHandler)
{
    tests::SimulatedDevice device;
    ASSERT_TRUE(run("user-activity", {"https://example.com/item/7"}));
    EXPECT_EQ(delegate->activityTypes, (std::vector<std::string>{NSUserActivityTypeBrowsingWeb}));
    EXPECT_EQ(delegate->urls, (std::vector<std::string>{"https://example.com/item/7"}));
    EXPECT_EQ(device.events("user-activity"),
              (std::vector<foundation::Dictionary>{
                  {{"event", "user-activity"}, {"url", "https://example.com/item/7"}, {"handled", true}}}));

    // The delegate answers later, after the command has returned.
    auto first = std::make_shared<RestoringResponder>();
    auto second = std::make_shared<RestoringResponder>();
    // The handler restores every non-null responder and skips the null one, yet the logged count
    // of 3 includes the null.
    delegate->restorationHandler(std::vector<std::shared_ptr<UIResponder>>{first, nullptr, second});
    // Calling the handler with no list is logged too, with a null object count.
    delegate->restorationHandler(std::nullopt);
    EXPECT_EQ(first->restored, (std::vector<std::string>{"https://example.com/item/7"}));
    EXPECT_EQ(second->restored, first->restored);
    std::vector<foundation::Dictionary> restorations = device.events("user-activity.restoration");
    ASSERT_EQ(restorations.size(), 2u);
    EXPECT_EQ(restorations[0].find("objects")->asNumber(), 3);
    EXPECT_TRUE(restorations[1].find("objects")->isNull());
}

TEST_F(ApplicationCommandsTest, StateAndScreenshotReachTheObservers)
{
    NotificationRecorder recorder;
    // From Inactive, going to the background posts only DidEnterBackground, and the screenshot is
    // then heard while in the background.
    EXPECT_TRUE(run("state", {"background"}));
    EXPECT_TRUE(run("screenshot", {}));
    EXPECT_EQ(recorder.heard, (std::vector<NotificationRecorder::Heard>{
                                  {UIApplicationDidEnterBackgroundNotification, State::Background},
                                  {UIApplicationUserDidTakeScreenshotNotification, State::Background}}));
}

TEST_F(ApplicationCommandsTest, BadArgumentsAreAnErrorAndChangeNothing)
{
    tests::SimulatedDevice device;
    NotificationRecorder recorder;
    struct BadCommand {
        const char* name;
        std::vector<std::string> arguments;
        const char* error;
    };
    // The channel names the command in its report; the handler says only what is wrong.
    const BadCommand bad[] = {
        {"url", {}, "usage: url URL [SOURCE-APPLICATION]"},
        {"url", {"a", "b", "c"}, "usage: url URL [SOURCE-APPLICATION]"},
        {"url", {"http://[broken"}, "\"http://[broken\" is not a URL"},
        {"user-activity", {}, "usage: user-activity URL"},
        {"user-activity", {"not a url"}, "\"not a url\" is not a URL"},
        {"state", {}, "usage: state active|inactive|background"},
        {"state", {"sideways"}, "usage: state active|inactive|background"},
        {"state", {"active", "background"}, "usage: state active|inactive|background"},
        {"screenshot", {"now"}, "usage: screenshot"},
    };
    // Each failure carries the command error domain and an exact message, and the loop then checks
    // that no failing call touched the delegate, the state, the notifications or the log.
    for (const BadCommand& command : bad) {
        foundation::Status status = run(command.name, command.arguments);
        ASSERT_FALSE(status) << command.name;
        EXPECT_EQ(status.error().domain(), kApplicationCommandErrorDomain);
        EXPECT_EQ(status.error().localizedDescription(), command.error);
    }
    EXPECT_TRUE(delegate->urls.empty());
    EXPECT_TRUE(recorder.heard.empty());
    EXPECT_EQ(application().applicationState(), State::Inactive);
    EXPECT_TRUE(device.events("url").empty());
}

} // namespace
} // namespace uikit
