// Reload: the script context and every module instance are made again, and the
// application runs again into the same root view with the same root tag.

#include "app_side_harness.h"

#include "platform/runtime/app/classic_root_view.h"
#include "platform/runtime/app/linking_manager.h"
#include "platform/runtime/app/reload.h"
#include "platform/runtime/modules/module_registry.h"
#include "platform/runtime/views/view_manager.h"
#include "platform/uikit/application.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>

#include <thread>

namespace runtime::tests {
namespace {

using foundation::Dictionary;
using foundation::Value;

// Counts its instances: made, and still alive.
class CountedModule : public ScriptModule {
public:
    // Each constructor takes the next number from made and bumps alive; the destructor lowers
    // alive. The exported constant tells the script which instance it got: 1 before the reload, 2
    // after. Both counters are atomic because instances are made and released on module queues
    // while the test reads them from its own thread.
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods() { return {}; }
    CountedModule() : number_(++made) { ++alive; }
    ~CountedModule() override { --alive; }
    foundation::Dictionary constantsToExport() override { return {{"instance", number_}}; }

    static inline std::atomic<int> made{0};
    static inline std::atomic<int> alive{0};

private:
    int number_;
};

// The component "BoxView", which the script places in the root view.
class BoxViewManager : public ViewManager {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods() { return {}; }
    // Returns a new view on each call, so the box made after the reload is a different object from
    // the first.
    std::shared_ptr<uikit::UIView> view() override { return std::make_shared<uikit::UIView>(); }
};

TEST(ReloadTest, RunsTheBundleAgainWithNewModulesInTheSameRootView)
{
    uikit::tests::SimulatedDevice device;
    // globalThis.loads counts bundle runs within one script context. A fresh context starts it
    // again, so it reads 1 again after the reload.
    writeApplication(device.appDirectory(), Value(false), R"JS(
        globalThis.loads = (globalThis.loads || 0) + 1;
        AppRegistry.registerRunnable('Parvoxen', (parameters) => {
            Linking.addEventListener('url', (event) => report({url: event.url}));
            UIManager.createView(2, 'BoxView', parameters.rootTag, {});
            UIManager.setChildren(parameters.rootTag, [2]);
            report({loads, instance: NativeModules.CountedModule.instance, run: parameters});
        });
    )JS");
    ModuleRegistry modules;
    modules.add(moduleClassOf<CountedModule>("CountedModule"));
    modules.add(moduleClassOf<BoxViewManager>("BoxViewManager"));
    auto delegate = std::make_shared<TestDelegate>();
    // A loading view that stays for the whole test: the root view's own subview.
    auto loading = std::make_shared<uikit::UIView>();
    delegate->decorate = [&](uikit::UIView& view) {
        auto& classic = dynamic_cast<ClassicRootView&>(view);
        classic.setLoadingView(loading);
        // 86400 seconds, one day, so the loading view never fades during the test and stays at
        // subview index 0.
        classic.setLoadingViewFadeDelay(24 * 60 * 60);
    };
    ScriptReports reports;
    AppFactory factory(delegate, reports.options());
    delegate->setDependencyProvider(std::make_shared<AppDependencyProvider>(modules));
    auto window = makeWindow();
    factory.startWithModuleName("Parvoxen", window, Dictionary{{"greeting", "hi"}}, std::nullopt);

    auto first = reports.waitFor(1);
    std::shared_ptr<uikit::UIView> rootView = factory.rootView();
    auto controller = window->rootViewController();
    // The parameters the runnable receives: the root tag and the initial properties given to the
    // start.
    Dictionary run{{"rootTag", factory.rootTag()}, {"initialProps", Dictionary{{"greeting", "hi"}}}};
    EXPECT_EQ(first[0], Value(Dictionary{{"loads", 1}, {"instance", 1}, {"run", run}}));
    // Two subviews: the loading view and the script's box.
    ASSERT_TRUE(testing_support::serveMainUntil([&] { return rootView->subviews().size() == 2; }))
        << "the script's box goes into the registered root view";
    std::shared_ptr<uikit::UIView> firstBox = rootView->subviews()[1];

    // From another thread, as a module's method would.
    std::thread([] { triggerReload("test asked"); }).join();
    // The same listener-and-box runnable runs again, giving a second report from the new context.
    auto second = reports.waitFor(2);
    EXPECT_EQ(second[1], Value(Dictionary{{"loads", 1}, {"instance", 2}, {"run", run}}))
        << "a fresh script context, a new module instance, the same root tag and properties";
    // Instances are released on their own method queue once the old script ended.
    EXPECT_TRUE(testing_support::serveMainUntil([] { return CountedModule::alive == 1; }))
        << "the old instance is released";
    EXPECT_EQ(factory.rootView(), rootView);
    EXPECT_EQ(window->rootViewController(), controller);
    // The decorate hook ran once, which shows the root view was kept rather than made again.
    EXPECT_EQ(delegate->hookCalls.size(), 1u) << "the root view is not made again";
    // Waits until the new script's box has taken slot 1 in place of the first box.
    ASSERT_TRUE(testing_support::serveMainUntil([&] {
        return rootView->subviews().size() == 2 && rootView->subviews()[1] != firstBox;
    }));
    EXPECT_EQ(rootView->subviews()[0], loading) << "the root view's own subviews stay";
    EXPECT_EQ(firstBox->superview(), nullptr) << "the ended script's views go";

    auto reloads = device.events("runtime.reload");
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_EQ(*reloads[0].find("reason"), Value("test asked"));

    // Only the new script's listener is reached.
    EXPECT_TRUE(LinkingManager::openURL(uikit::UIApplication::sharedApplication(),
                                        foundation::URL::parse("parvoxen://after-reload").value(), {}));
    auto third = reports.waitFor(3);
    // After draining, still three reports: the old context's listener was not called.
    testing_support::drainMainQueue();
    EXPECT_EQ(reports.waitFor(3).size(), 3u);
    EXPECT_EQ(third[2], Value(Dictionary{{"url", "parvoxen://after-reload"}}));
    EXPECT_FALSE(reports.fatal());
}

// A reload asked for before any start does nothing: no runtime is made and no reload event is
// logged.
TEST(ReloadTest, IgnoredBeforeAStart)
{
    uikit::tests::SimulatedDevice device;
    writeApplication(device.appDirectory(), std::nullopt, std::nullopt);
    auto delegate = std::make_shared<TestDelegate>();
    ScriptReports reports;
    AppFactory factory(delegate, reports.options());
    triggerReload("too early");
    // Runs anything the request may have posted before the checks below.
    testing_support::drainMainQueue();
    EXPECT_EQ(factory.runtime(), nullptr);
    EXPECT_TRUE(device.events("runtime.reload").empty());
}

} // namespace
} // namespace runtime::tests
