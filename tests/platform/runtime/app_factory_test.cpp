// The application factory and its delegate base: the runtime's mode, the root
// view in each mode, the window, the launch options and the start's failures.

#include "app_side_harness.h"
#include "script_harness.h"

#include "platform/runtime/app/classic_root_view.h"
#include "platform/runtime/app/surface_root_view.h"
#include "platform/uikit/application.h"
#include "platform/uikit/application_delegate.h"
#include "platform/uikit/color.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace runtime::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using ::testing::HasSubstr;

// The script registers 'Parvoxen' and reports two things: the parameters of its run, then the
// initial URL from Linking. That is why each successful start is expected to yield two reports.
constexpr const char* kReportingBundle = R"JS(
    AppRegistry.registerRunnable('Parvoxen', (parameters) => {
        report({run: parameters});
        Linking.getInitialURL().then((url) => report({initialURL: url}));
    });
)JS";

// The fixture holds a simulated device with its app directory, an empty module registry, the
// report sink and the test's delegate; install must run before makeFactory.
class AppFactoryTest : public ::testing::Test {
protected:
    // Writes the application and makes the delegate; the factory is the test's to make.
    void install(std::optional<Value> modeEntry, std::optional<std::string> bundle = kReportingBundle)
    {
        // Passing std::nullopt as bundle leaves the delegate without a bundle URL, which
        // NoBundleURLIsFatalAndStartsNothing relies on.
        writeApplication(device_.appDirectory(), modeEntry, bundle);
        delegate_ = std::make_shared<TestDelegate>();
    }

    std::unique_ptr<AppFactory> makeFactory()
    {
        // The factory takes the delegate and the report options, and asks the delegate its three
        // mode switches while it is constructed.
        auto factory = std::make_unique<AppFactory>(delegate_, reports_.options());
        // The dependency provider, built over the empty module registry, is set only after the
        // factory exists.
        delegate_->setDependencyProvider(std::make_shared<AppDependencyProvider>(noModules_));
        return factory;
    }

    uikit::tests::SimulatedDevice device_;
    ModuleRegistry noModules_;
    ScriptReports reports_;
    std::shared_ptr<TestDelegate> delegate_;
};

TEST_F(AppFactoryTest, InfoPlistEntrySelectsTheMode)
{
    struct Case {
        const char* name;
        std::optional<Value> entry;
        RuntimeMode expected;
        bool warns;
    };
    // Only a boolean entry decides the mode: absent or true turns all three switches on, and false
    // turns all three off. Any other type is treated as absent and also produces a warning.
    const Case cases[] = {
        {"absent", std::nullopt, {true, true, true}, false},
        {"true", Value(true), {true, true, true}, false},
        {"false", Value(false), {false, false, false}, false},
        {"text", Value("NO"), {true, true, true}, true},
        {"integer", Value(0), {true, true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A device of its own per case: the main bundle's Info.plist is read once per device.
        uikit::tests::SimulatedDevice device;
        writeApplication(device.appDirectory(), c.entry, std::nullopt);
        // Standard error is captured from construction through the three queries so that the
        // warning is caught.
        CapturedOutput output;
        AppFactoryDelegate delegate;
        RuntimeMode mode{delegate.bridgelessEnabled(), delegate.newRendererEnabled(),
                         delegate.directBindingModulesEnabled()};
        // Output is restored before asserting, so failure messages are not captured.
        output.restore();
        EXPECT_EQ(mode.bridgeless, c.expected.bridgeless);
        EXPECT_EQ(mode.newRenderer, c.expected.newRenderer);
        EXPECT_EQ(mode.directBindingModules, c.expected.directBindingModules);
        std::string warnings = output.standardError();
        if (c.warns) {
            EXPECT_THAT(warnings, HasSubstr(kRuntimeBridgelessKey));
            EXPECT_THAT(warnings, HasSubstr("not a boolean"));
            // Asked three times, read and warned once.
            EXPECT_EQ(warnings.find(kRuntimeBridgelessKey), warnings.rfind(kRuntimeBridgelessKey));
        } else {
            EXPECT_EQ(warnings, "");
        }
    }
}

TEST_F(AppFactoryTest, BaseDelegateNeedsTheApplicationToSayWhereTheBundleIs)
{
    AppFactoryDelegate delegate;
    Bridge bridge;
    // Without a subclass saying where the bundle is, both questions throw logic_error.
    EXPECT_THROW(delegate.bundleURL(), std::logic_error);
    EXPECT_THROW(delegate.sourceURLForBridge(bridge), std::logic_error);
}

TEST_F(AppFactoryTest, HoldsItsDelegateWeaklyAndAsksTheSwitchesWhileCreated)
{
    install(Value(false));
    auto factory = makeFactory();
    // Three switch questions are asked, one per mode flag, all within makeFactory.
    EXPECT_EQ(delegate_->switchQuestions, 3);
    EXPECT_FALSE(factory->mode().bridgeless);
    EXPECT_EQ(delegate_->bundleURLQuestions, 0) << "nothing else is asked before the start";

    std::weak_ptr<TestDelegate> watched = delegate_;
    delegate_.reset();
    // Dropping the test's reference must be enough to free the delegate.
    EXPECT_TRUE(watched.expired()) << "the factory must not keep its delegate alive";
    EXPECT_EQ(factory->delegate(), nullptr);

    auto window = makeWindow();
    CapturedOutput output;
    // Starting with no delegate reports a fatal error instead of throwing; no runtime is made and
    // the window gets no root controller.
    factory->startWithModuleName("Parvoxen", window, std::nullopt);
    output.restore();
    std::optional<std::string> fatal = reports_.fatal();
    ASSERT_TRUE(fatal);
    EXPECT_THAT(*fatal, HasSubstr("no runtime delegate"));
    EXPECT_EQ(factory->runtime(), nullptr);
    EXPECT_EQ(window->rootViewController(), nullptr);
}

TEST_F(AppFactoryTest, ClassicModeGivesTheHooksViewInTheWindow)
{
    install(Value(false));
    auto white = uikit::UIColor::whiteColor();
    auto loading = std::make_shared<uikit::UIView>();
    // decorate runs on the root view the hook creates; the colour and loading view it sets are
    // read back below and in the log.
    delegate_->decorate = [&](uikit::UIView& view) {
        if (auto* classic = dynamic_cast<ClassicRootView*>(&view)) {
            classic->setBackgroundColor(white);
            classic->setLoadingView(loading);
        }
    };
    auto factory = makeFactory();
    auto window = makeWindow();
    factory->startWithModuleName("Parvoxen", window, std::nullopt);
    ASSERT_FALSE(reports_.fatal()) << *reports_.fatal();

    // In classic mode sourceURLForBridge is asked exactly once.
    EXPECT_EQ(delegate_->sourceURLQuestions, 1) << "classic mode asks through the bridge";
    ASSERT_EQ(delegate_->hookCalls.size(), 1u);
    EXPECT_EQ(delegate_->hookCalls[0].moduleName, "Parvoxen");
    EXPECT_EQ(delegate_->hookCalls[0].initProps, std::nullopt) << "absent initial properties stay absent";

    std::shared_ptr<uikit::UIView> view = factory->rootView();
    ASSERT_EQ(view, delegate_->hookViews.at(0));
    auto classic = std::dynamic_pointer_cast<ClassicRootView>(view);
    ASSERT_TRUE(classic) << "classic mode without the new renderer gives the classic root view";
    EXPECT_EQ(classic->backgroundColor(), white);
    EXPECT_EQ(classic->loadingView(), loading);
    // customized lists each view the delegate was asked to customize, here only the root view.
    EXPECT_THAT(delegate_->customized, ::testing::ElementsAre(view.get()));

    ASSERT_TRUE(window->rootViewController());
    EXPECT_EQ(window->rootViewController()->view(), view);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(window->isHidden());
    EXPECT_TRUE(view->isDescendantOfView(*window));

    auto reports = reports_.waitFor(2);
    // Absent initial properties reach the script as an empty dictionary, although the hook saw
    // nullopt.
    EXPECT_EQ(reports[0],
              Value(Dictionary{{"run", Dictionary{{"rootTag", factory->rootTag()}, {"initialProps", Dictionary{}}}}}));
    auto rootViews = device_.events("runtime.rootView");
    ASSERT_EQ(rootViews.size(), 1u);
    EXPECT_EQ(*rootViews[0].find("view"), Value("ClassicRootView"));
    EXPECT_EQ(*rootViews[0].find("loadingView"), Value("UIView"));
    // White is logged as its components, each 1.0.
    EXPECT_EQ(*rootViews[0].find("backgroundColor"),
              Value(Dictionary{{"red", 1.0}, {"green", 1.0}, {"blue", 1.0}, {"alpha", 1.0}}));
}

TEST_F(AppFactoryTest, BridgelessModeMakesTheSurfaceRootViewItself)
{
    install(std::nullopt);
    auto factory = makeFactory();
    auto window = makeWindow();
    // This overload also passes initial properties, which reach the script unchanged.
    factory->startWithModuleName("Parvoxen", window, Dictionary{{"greeting", "hi"}}, std::nullopt);
    ASSERT_FALSE(reports_.fatal()) << *reports_.fatal();

    EXPECT_TRUE(delegate_->hookCalls.empty()) << "bridgeless mode never calls the hook";
    // Bridgeless mode asks bundleURL directly, once, and never the bridge's source URL.
    EXPECT_EQ(delegate_->bundleURLQuestions, 1);
    EXPECT_EQ(delegate_->sourceURLQuestions, 0);
    std::shared_ptr<uikit::UIView> view = factory->rootView();
    ASSERT_TRUE(std::dynamic_pointer_cast<SurfaceRootView>(view));
    // Without any hook, the surface root view takes the system background colour.
    EXPECT_EQ(view->backgroundColor(), uikit::UIColor::systemBackgroundColor());
    EXPECT_THAT(delegate_->customized, ::testing::ElementsAre(view.get()));
    EXPECT_EQ(window->rootViewController()->view(), view);
    EXPECT_TRUE(window->isKeyWindow());

    auto reports = reports_.waitFor(1);
    EXPECT_EQ(reports[0], Value(Dictionary{{"run", Dictionary{{"rootTag", factory->rootTag()},
                                                              {"initialProps", Dictionary{{"greeting", "hi"}}}}}}));
}

TEST_F(AppFactoryTest, LaunchOptionsReachTheLogAndTheLaunchURLTheScript)
{
    install(std::nullopt);
    struct Case {
        const char* name;
        std::optional<Dictionary> launchOptions;
        Value keys;
        Value initialURL;
    };
    const Case cases[] = {
        {"none", std::nullopt, Value(), Value()},
        {"empty", Dictionary{}, Array{}, Value()},
        {"url", Dictionary{{uikit::UIApplicationLaunchOptionsURLKey, "parvoxen://open?item=7"}},
         Array{uikit::UIApplicationLaunchOptionsURLKey}, Value("parvoxen://open?item=7")},
    };
    // Reports accumulate in the one sink across cases, so the count to wait for grows by 2 per
    // start: 2, then 4, then 6.
    std::size_t expectedReports = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        auto factory = makeFactory();
        // Each case starts a fresh factory on a fresh window against the same device, so
        // runtime.start events accumulate and case i reads the i-th one.
        factory->startWithModuleName("Parvoxen", makeWindow(), c.launchOptions);
        expectedReports += 2;
        auto reports = reports_.waitFor(expectedReports);
        EXPECT_THAT(reports, ::testing::Contains(Value(Dictionary{{"initialURL", c.initialURL}})));

        auto starts = device_.events("runtime.start");
        ASSERT_EQ(starts.size(), i + 1);
        // Only the option keys are logged: null for no options, an empty array for an empty
        // dictionary.
        EXPECT_EQ(*starts[i].find("launchOptionKeys"), c.keys);
        // The URL launch option becomes both the logged and the script's initial URL; without it,
        // both are null.
        EXPECT_EQ(*starts[i].find("initialURL"), c.initialURL);
        EXPECT_EQ(*starts[i].find("mode"), Value("bridgeless"));
        EXPECT_EQ(*starts[i].find("moduleName"), Value("Parvoxen"));
    }
}

TEST_F(AppFactoryTest, NoBundleURLIsFatalAndStartsNothing)
{
    install(Value(false), std::nullopt);
    auto factory = makeFactory();
    auto window = makeWindow();
    CapturedOutput output;
    factory->startWithModuleName("Parvoxen", window, std::nullopt);
    output.restore();
    std::optional<std::string> fatal = reports_.fatal();
    ASSERT_TRUE(fatal);
    // The fatal message names the missing URL, the method that supplies it, and the app directory.
    EXPECT_THAT(*fatal, HasSubstr("no bundle URL"));
    EXPECT_THAT(*fatal, HasSubstr("sourceURLForBridge"));
    EXPECT_THAT(*fatal, HasSubstr(device_.appDirectory().string()));
    EXPECT_THAT(output.standardError(), HasSubstr(*fatal)) << "the report goes to standard error first";
    EXPECT_EQ(factory->runtime(), nullptr);
    EXPECT_TRUE(delegate_->hookCalls.empty());
    // The window stays hidden because the start stops before the window is shown.
    EXPECT_TRUE(window->isHidden());
}

TEST_F(AppFactoryTest, UnregisteredModuleNameIsFatalNamingIt)
{
    install(std::nullopt);
    auto factory = makeFactory();
    CapturedOutput output;
    factory->startWithModuleName("Nobody", makeWindow(), std::nullopt);
    // Here the fatal report is waited for rather than read at once, and output is restored only
    // after it arrives.
    std::optional<std::string> fatal = reports_.waitForFatal();
    output.restore();
    ASSERT_TRUE(fatal);
    EXPECT_THAT(*fatal, HasSubstr("\"Nobody\""));
}

} // namespace
} // namespace runtime::tests
