// The linking service: URLs and universal links reach the script's "url"
// listeners, and count as handled only while there is one.

#include "app_side_harness.h"

#include "platform/runtime/app/linking_manager.h"
#include "platform/uikit/application.h"
#include "platform/uikit/user_activity.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>

namespace runtime::tests {
namespace {

using foundation::Dictionary;
using foundation::URL;
using foundation::Value;

// Parses a literal and takes the result with value(), so every text passed here must be a
// well-formed URL.
URL url(const char* text)
{
    return URL::parse(text).value();
}

// A browsing-web activity whose webpage URL may be absent: passing nullopt builds the activity
// that has no URL to hand to the script.
uikit::NSUserActivity webActivity(std::optional<URL> page)
{
    uikit::NSUserActivity activity(uikit::NSUserActivityTypeBrowsingWeb);
    activity.setWebpageURL(std::move(page));
    return activity;
}

// Each test starts with the app running and its runnable already reported. So report 0 is always
// 'ran', and link events arrive from index 1 on. Members are destroyed in reverse order of
// declaration: factory_ ends before the delegate, the reports and the simulated device it uses.
class LinkingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeApplication(device_.appDirectory(), std::nullopt,
                         "AppRegistry.registerRunnable('Parvoxen', () => report('ran'));");
        delegate_ = std::make_shared<TestDelegate>();
        // The provider is built over the default-constructed registry; the delegate needs it
        // before the factory starts the runtime below.
        delegate_->setDependencyProvider(std::make_shared<AppDependencyProvider>(noModules_));
        factory_ = std::make_unique<AppFactory>(delegate_, reports_.options());
        factory_->startWithModuleName("Parvoxen", makeWindow(), std::nullopt);
        // Blocks until the runnable's 'ran' report arrives, so the script context exists and
        // Linking can be reached when a test begins.
        reports_.waitFor(1);
    }

    bool openURL(const char* text)
    {
        // Calls the service the way the application would, with an empty options dictionary.
        return LinkingManager::openURL(uikit::UIApplication::sharedApplication(), url(text), {});
    }
    // The restoration handler defaults to empty, for calls that do not care whether it is invoked.
    bool continueActivity(const uikit::NSUserActivity& activity, uikit::RestorationHandler handler = {})
    {
        return LinkingManager::continueUserActivity(uikit::UIApplication::sharedApplication(), activity,
                                                    std::move(handler));
    }

    uikit::tests::SimulatedDevice device_;
    ModuleRegistry noModules_;
    ScriptReports reports_;
    std::shared_ptr<TestDelegate> delegate_;
    std::unique_ptr<AppFactory> factory_;
};

TEST_F(LinkingTest, HandledOnlyWhileTheScriptListens)
{
    // No listener yet, so neither a URL nor a web activity counts as handled.
    EXPECT_FALSE(openURL("parvoxen://before"));
    EXPECT_FALSE(continueActivity(webActivity(url("https://parvoxen.example/before"))));

    // The subscription is kept on globalThis so that a later, separate evaluation can remove it.
    evaluate(*factory_, "globalThis.subscription = Linking.addEventListener('url', (event) => report(event));");
    // Stays false unless the service invokes the handler, which the last check of the test
    // asserts.
    bool restorationCalled = false;
    EXPECT_TRUE(openURL("parvoxen://item/7?ref=mail"));
    EXPECT_TRUE(continueActivity(webActivity(url("https://parvoxen.example/item/8")),
                                 [&](auto) { restorationCalled = true; }));
    EXPECT_FALSE(continueActivity(webActivity(std::nullopt))) << "an activity without a page has no URL to give";
    uikit::NSUserActivity other("com.parvoxen.view-item");
    other.setWebpageURL(url("https://parvoxen.example/item/9"));
    EXPECT_FALSE(continueActivity(other)) << "only web-browsing activities are links";

    // Three reports: 'ran' plus one event for each handled link. The page-less and non-web
    // activities add nothing.
    auto reports = reports_.waitFor(3);
    EXPECT_EQ(reports[1], Value(Dictionary{{"url", "parvoxen://item/7?ref=mail"}}));
    EXPECT_EQ(reports[2], Value(Dictionary{{"url", "https://parvoxen.example/item/8"}}));

    // Removing twice must not fail. Afterwards no listener remains, so URLs are unhandled again.
    evaluate(*factory_, "subscription.remove(); subscription.remove();");
    EXPECT_FALSE(openURL("parvoxen://after-remove"));

    // Ends the runtime; from here on openURL has no script to deliver to.
    factory_.reset();
    EXPECT_FALSE(openURL("parvoxen://no-runtime")) << "nothing handles URLs once the runtime has ended";
    // Runs anything still posted to the main queue, so a late delivery would show up as a fourth
    // report.
    testing_support::drainMainQueue();
    EXPECT_EQ(reports_.waitFor(3).size(), 3u);
    EXPECT_FALSE(restorationCalled) << "the linking service does not call the restoration handler";
}

// Both calls must throw TypeError: 'link' is not the 'url' event, and a string is not a listener.
// Neither registers anything, so the URL below is still unhandled.
TEST_F(LinkingTest, ScriptSideRefusesWhatIsNotAUrlListener)
{
    Value refused = evaluate(*factory_, R"JS(
        const errors = [];
        for (const attempt of [() => Linking.addEventListener('link', () => {}),
                               () => Linking.addEventListener('url', 'not a function')]) {
            try { attempt(); } catch (error) { errors.push(error.name); }
        }
        errors;
    )JS");
    EXPECT_EQ(refused, Value(foundation::Array{"TypeError", "TypeError"}));
    EXPECT_FALSE(openURL("parvoxen://nobody-listens"));
}

TEST_F(LinkingTest, ReplaceableForTesting)
{
    // Records what reaches it and answers true to everything, so the test can see arguments
    // passing through LinkingManager unchanged.
    struct FakeLinking : LinkingManager::Implementation {
        bool openURL(uikit::UIApplication&, const URL& url, const Dictionary& options) override
        {
            opened.push_back(url.absoluteString());
            lastOptions = options;
            return true;
        }
        bool continueUserActivity(uikit::UIApplication&, const uikit::NSUserActivity&,
                                  uikit::RestorationHandler handler) override
        {
            // Keeps the handler without calling it, to show it is handed over rather than dropped.
            handlers.push_back(std::move(handler));
            return true;
        }
        std::vector<std::string> opened;
        Dictionary lastOptions;
        std::vector<uikit::RestorationHandler> handlers;
    };
    auto fake = std::make_shared<FakeLinking>();
    // Installing returns the previous replacement, which is null because none was installed
    // before.
    EXPECT_EQ(LinkingManager::setImplementationForTesting(fake), nullptr);
    EXPECT_TRUE(LinkingManager::openURL(uikit::UIApplication::sharedApplication(), url("parvoxen://fake"),
                                        Dictionary{{"source", "test"}}));
    // The real service refuses a page-less activity; through the fake it is accepted, which shows
    // that the fake decides.
    EXPECT_TRUE(continueActivity(webActivity(std::nullopt), [](auto) {}));
    EXPECT_THAT(fake->opened, ::testing::ElementsAre("parvoxen://fake"));
    EXPECT_EQ(fake->lastOptions, (Dictionary{{"source", "test"}}));
    EXPECT_EQ(fake->handlers.size(), 1u);

    // Clearing returns the fake that was installed, and the runtime's own service answers again.
    EXPECT_EQ(LinkingManager::setImplementationForTesting(nullptr), fake);
    EXPECT_FALSE(openURL("parvoxen://real-again")) << "the runtime's own service is back, and nobody listens";
}

} // namespace
} // namespace runtime::tests
