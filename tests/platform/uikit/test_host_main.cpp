// A host program for the tests of UIApplicationMain: its delegate shows a
// window at launch and tells standard output what happens to the application,
// one line per event, so a test can follow it from another process.
//   PV_TEST_DELEGATE, PV_TEST_PRINCIPAL: class names to pass instead of the defaults.

#include "platform/dispatch/queue.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/application.h"
#include "platform/uikit/application_main.h"
#include "platform/uikit/application_notifications.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class TestApplication : public uikit::UIApplication {};
PV_REGISTER_CLASS(TestApplication);

class TestHostDelegate : public uikit::UIResponder, public uikit::UIApplicationDelegate {
public:
    TestHostDelegate()
    {
        for (const char* name :
             {uikit::UIApplicationDidFinishLaunchingNotification, uikit::UIApplicationDidBecomeActiveNotification,
              uikit::UIApplicationWillResignActiveNotification, uikit::UIApplicationDidEnterBackgroundNotification,
              uikit::UIApplicationWillEnterForegroundNotification, uikit::UIApplicationWillTerminateNotification,
              uikit::UIApplicationUserDidTakeScreenshotNotification}) {
            observations_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                this, name,
                [](const foundation::Notification& notification) {
                    // Observers rely on hearing the application on the main thread.
                    say("notification " + notification.name
                        + (dispatch::isMainThread() ? "" : " off the main thread"));
                }));
        }
    }

    std::shared_ptr<uikit::UIWindow> window() const override { return window_; }
    void setWindow(std::shared_ptr<uikit::UIWindow> window) override { window_ = std::move(window); }

    bool didFinishLaunching(uikit::UIApplication& application,
                            const std::optional<foundation::Dictionary>& launchOptions) override
    {
        const foundation::Value* url =
            launchOptions ? launchOptions->find(uikit::UIApplicationLaunchOptionsURLKey) : nullptr;
        say("launch " + foundation::classNameOf(application) + " " + (url ? *url->asString() : "without options"));
        setWindow(std::make_shared<uikit::UIWindow>(uikit::UIScreen::mainScreen().bounds()));
        window_->setRootViewController(std::make_shared<uikit::UIViewController>());
        window_->makeKeyAndVisible();
        return true;
    }

    bool openURL(uikit::UIApplication&, const foundation::URL& url, const foundation::Dictionary&) override
    {
        say("url " + url.absoluteString());
        return url.host() == "handled";
    }

    bool continueUserActivity(uikit::UIApplication&, const uikit::NSUserActivity& activity,
                              uikit::RestorationHandler handler) override
    {
        say("user-activity " + activity.webpageURL()->absoluteString());
        handler(std::nullopt);
        return true;
    }

private:
    std::shared_ptr<uikit::UIWindow> window_;
    std::vector<foundation::Observation> observations_;
};
PV_REGISTER_CLASS(TestHostDelegate);

std::optional<std::string> environment(const char* name)
{
    if (const char* value = std::getenv(name))
        return value;
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    std::exit(uikit::UIApplicationMain(
        argc, argv, environment("PV_TEST_PRINCIPAL"),
        environment("PV_TEST_DELEGATE").value_or(foundation::classNameOf<TestHostDelegate>())));
}
