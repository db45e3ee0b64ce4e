// The classic root view's loading view: shown until the script's first run is
// done, then faded out after the delay, over the duration.

#include "app_side_harness.h"

#include "platform/runtime/app/classic_root_view.h"
#include "tests/support/device_log_reader.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>

#include <chrono>

namespace runtime::tests {
namespace {

using foundation::Value;

// Every event is assumed to carry a string "event" entry, since find and asString are dereferenced
// without a check.
std::vector<std::string> eventNames(const std::vector<foundation::Dictionary>& events)
{
    std::vector<std::string> names;
    for (const auto& event : events)
        names.push_back(*event.find("event")->asString());
    return names;
}

TEST(ClassicRootViewTest, LoadingViewFadesOnlyAfterTheFirstRun)
{
    uikit::tests::SimulatedDevice device;
    writeApplication(device.appDirectory(), Value(false),
                     "AppRegistry.registerRunnable('Parvoxen', () => report('first run'));");
    auto loading = std::make_shared<uikit::UIView>();
    auto delegate = std::make_shared<TestDelegate>();
    // decorate runs inside the delegate's root-view hook, before startWithModuleName returns. The
    // loading view is therefore in place before the first check below.
    delegate->decorate = [&](uikit::UIView& view) {
        auto& classic = dynamic_cast<ClassicRootView&>(view);
        classic.setLoadingView(loading);
        // The delay of 0.05 s plus the fade of 0.05 s gives the 100 ms lower bound checked after
        // the wait.
        classic.setLoadingViewFadeDelay(0.05);
        classic.setLoadingViewFadeDuration(0.05);
    };
    // The registry is empty, so no modules are registered for the factory.
    ModuleRegistry noModules;
    delegate->setDependencyProvider(std::make_shared<AppDependencyProvider>(noModules));
    ScriptReports reports;
    AppFactory factory(delegate, reports.options());

    auto started = std::chrono::steady_clock::now();
    factory.startWithModuleName("Parvoxen", makeWindow(), std::nullopt);
    // With the mode entry false, the root view is expected to be a ClassicRootView. The ASSERT
    // stops the test if the cast gives null.
    auto view = std::dynamic_pointer_cast<ClassicRootView>(factory.rootView());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isShowingLoadingView());
    EXPECT_EQ(loading->superview(), view);
    EXPECT_FALSE(view->contentHasAppeared()) << "the main queue, which brings the news, has not been served yet";

    // Serving the main queue first delivers the news of the first run, then lets the delay and
    // fade complete.
    ASSERT_TRUE(testing_support::serveMainUntil([&] { return !view->isShowingLoadingView(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100))
        << "the delay and the fade both pass before the loading view goes";
    EXPECT_TRUE(view->contentHasAppeared());
    EXPECT_EQ(loading->superview(), nullptr);
    EXPECT_EQ(view->loadingView(), loading) << "the property keeps the view";

    auto events = testing_support::readDeviceLog(device.logFile());
    std::vector<std::string> names = eventNames(events);
    // Only the three events of interest are kept, so other log entries cannot disturb the order
    // check.
    std::erase_if(names, [](const std::string& name) {
        return name != "rootView.loadingViewShown" && name != "script.report" && name != "rootView.loadingViewHidden";
    });
    EXPECT_THAT(names, ::testing::ElementsAre("rootView.loadingViewShown", "script.report",
                                              "rootView.loadingViewHidden"));
    auto hidden = testing_support::eventsNamed(events, "rootView.loadingViewHidden");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(*hidden[0].find("fadeDelay"), Value(0.05));
    EXPECT_EQ(*hidden[0].find("fadeDuration"), Value(0.05));
}

TEST(ClassicRootViewTest, LoadingViewChanges)
{
    uikit::tests::SimulatedDevice device;
    auto view = std::make_shared<ClassicRootView>();
    auto first = std::make_shared<uikit::UIView>();
    auto second = std::make_shared<uikit::UIView>();

    view->setLoadingView(first);
    view->setLoadingView(second);
    EXPECT_EQ(first->superview(), nullptr) << "a replaced loading view leaves the screen";
    EXPECT_EQ(second->superview(), view);
    view->setLoadingView(nullptr);
    EXPECT_EQ(second->superview(), nullptr);

    // A negative delay and a NaN duration both read back as 0.
    view->setLoadingViewFadeDelay(-1);
    view->setLoadingViewFadeDuration(std::nan(""));
    EXPECT_EQ(view->loadingViewFadeDelay(), 0);
    EXPECT_EQ(view->loadingViewFadeDuration(), 0);

    // Once the content has appeared, a new loading view is stored but never shown.
    view->contentDidAppear();
    view->setLoadingView(first);
    EXPECT_EQ(view->loadingView(), first);
    EXPECT_FALSE(view->isShowingLoadingView()) << "once the content is there, a loading view comes too late";
    // The main queue is drained so that any hide the view might have posted would run and be
    // logged before the check.
    testing_support::drainMainQueue();
    EXPECT_TRUE(device.events("rootView.loadingViewHidden").empty());
}

} // namespace
} // namespace runtime::tests
