// Routing of incoming URLs and user activities, with a linking service that
// does what a test needs of it.

#include "app/app_delegate.h"
#include "platform/runtime/app/linking_manager.h"
#include "platform/uikit/application.h"
#include "platform/uikit/view_controller.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace parvoxen {
namespace {

using uikit::tests::SimulatedDevice;

class FakeLinking : public runtime::LinkingManager::Implementation {
public:
    explicit FakeLinking(const SimulatedDevice& device) : device_(device) {}

    bool openURL(uikit::UIApplication&, const foundation::URL& url, const foundation::Dictionary& options) override
    {
        openedURLs.push_back(url.absoluteString());
        lastOptions = options;
        signInCallsBeforeLinking = device_.events("signIn.handleURL").size();
        return answer;
    }

    bool continueUserActivity(uikit::UIApplication&, const uikit::NSUserActivity& activity,
                              uikit::RestorationHandler restorationHandler) override
    {
        activities.push_back(activity.webpageURL()->absoluteString());
        keptHandler = std::move(restorationHandler);
        return answer;
    }

    bool answer = false;
    std::vector<std::string> openedURLs;
    std::vector<std::string> activities;
    foundation::Dictionary lastOptions;
    std::size_t signInCallsBeforeLinking = 0;
    uikit::RestorationHandler keptHandler;

private:
    const SimulatedDevice& device_;
};

class AppDelegateRoutingTest : public ::testing::Test {
protected:
    AppDelegateRoutingTest() : linking_(std::make_shared<FakeLinking>(device_))
    {
        runtime::LinkingManager::setImplementationForTesting(linking_);
    }
    ~AppDelegateRoutingTest() override { runtime::LinkingManager::setImplementationForTesting(nullptr); }

    bool open(const std::string& text)
    {
        return delegate_->openURL(application_, *foundation::URL::parse(text), options_);
    }

    SimulatedDevice device_;
    std::shared_ptr<FakeLinking> linking_;
    uikit::UIApplication application_;
    std::shared_ptr<AppDelegate> delegate_ = std::make_shared<AppDelegate>();
    foundation::Dictionary options_{{uikit::UIApplicationOpenURLOptionsSourceApplicationKey, "com.example.mail"}};
};

TEST_F(AppDelegateRoutingTest, EveryURLGoesToTheLinkingServiceThenTheSignInClient)
{
    struct Case {
        const char* url;
        bool linkingHandles;
        bool expected;
    };
    const Case cases[] = {
        {"parvoxen://item/1", true, true},             // the sign-in client is still asked
        {"com.parvoxen.signin:/oauth?code=7", false, true}, // only the sign-in client takes it
        {"parvoxen://nobody", false, false},           // neither
    };
    std::size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        linking_->answer = c.linkingHandles;
        EXPECT_EQ(open(c.url), c.expected);
        ++asked;
        ASSERT_EQ(linking_->openedURLs.size(), asked);
        EXPECT_EQ(linking_->openedURLs.back(), c.url);
        EXPECT_EQ(linking_->lastOptions, options_) << "the options go on unchanged";
        EXPECT_EQ(linking_->signInCallsBeforeLinking, asked - 1) << "the linking service is asked first";
        auto signIn = device_.events("signIn.handleURL");
        ASSERT_EQ(signIn.size(), asked) << "the sign-in client is asked exactly once per URL";
        EXPECT_EQ(*signIn.back().find("url"), foundation::Value(c.url));
    }
}

TEST_F(AppDelegateRoutingTest, UserActivitiesGoToTheLinkingServiceAloneAndItsHandlerReachesThePlatform)
{
    uikit::NSUserActivity activity(uikit::NSUserActivityTypeBrowsingWeb);
    activity.setWebpageURL(foundation::URL::parse("https://parvoxen.example/a"));

    std::vector<std::optional<std::vector<std::shared_ptr<uikit::UIResponder>>>> received;
    uikit::RestorationHandler platformHandler = [&](auto objects) { received.push_back(std::move(objects)); };

    for (bool answer : {true, false}) {
        linking_->answer = answer;
        EXPECT_EQ(delegate_->continueUserActivity(application_, activity, platformHandler), answer);
    }
    EXPECT_EQ(linking_->activities.size(), 2u);
    EXPECT_TRUE(device_.events("signIn.handleURL").empty());

    // The linking service calls the handler it kept after the method returned.
    ASSERT_TRUE(linking_->keptHandler);
    auto first = std::make_shared<uikit::UIViewController>();
    auto second = std::make_shared<AppDelegate>();
    linking_->keptHandler(std::vector<std::shared_ptr<uikit::UIResponder>>{first, second});
    linking_->keptHandler(std::nullopt);

    ASSERT_EQ(received.size(), 2u);
    ASSERT_TRUE(received[0]);
    ASSERT_EQ(received[0]->size(), 2u);
    EXPECT_EQ((*received[0])[0], first);
    EXPECT_EQ((*received[0])[1], second);
    EXPECT_FALSE(received[1]) << "no list stays no list";
}

} // namespace
} // namespace parvoxen
