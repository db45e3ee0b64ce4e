// Where the script lies and how the classic root view is dressed.

#include "app/react_native_delegate.h"
#include "platform/runtime/app/bridge.h"
#include "platform/runtime/app/classic_root_view.h"
#include "platform/runtime/app/surface_root_view.h"
#include "platform/uikit/color.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace parvoxen {
namespace {

using uikit::tests::SimulatedDevice;

const char* const kStoryboard = R"(<?xml version="1.0" encoding="UTF-8"?>
<document type="storyboard" version="3.0" %s>
  <scenes><scene sceneID="s"><objects>
    <viewController id="launch" sceneMemberID="viewController"><view key="view" id="v">
      <color key="backgroundColor" red="0.25" green="0.5" blue="0.75" alpha="1" colorSpace="custom" customColorSpace="sRGB"/>
    </view></viewController>
  </objects></scene></scenes>
</document>
)";

void write(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::trunc) << text;
}

std::string storyboard(bool withInitialController)
{
    std::string text = kStoryboard;
    text.replace(text.find("%s"), 2, withInitialController ? "initialViewController=\"launch\"" : "");
    return text;
}

class ReactNativeDelegateTest : public ::testing::Test {
protected:
    void useInfoPlist(bool bridgeless)
    {
        write(device_.appDirectory() / "Info.plist",
              std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>RuntimeBridgelessEnabled</key>") +
                  (bridgeless ? "<true/>" : "<false/>") + "</dict></plist>");
    }

    SimulatedDevice device_;
    runtime::Bridge bridge_;
};

TEST_F(ReactNativeDelegateTest, BundleURLIsTheMainJsbundleOrNone)
{
    ReactNativeDelegate delegate;
    EXPECT_FALSE(delegate.bundleURL());
    EXPECT_FALSE(delegate.sourceURLForBridge(bridge_));

    write(device_.appDirectory() / "main.jsbundle", "0;");
    std::optional<foundation::URL> url = delegate.bundleURL();
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(url->path(), (device_.appDirectory() / "main.jsbundle").string());
    EXPECT_EQ(delegate.sourceURLForBridge(bridge_), url);
}

TEST_F(ReactNativeDelegateTest, ClassicRootViewGetsTheLaunchScreenOnWhite)
{
    useInfoPlist(false);
    write(device_.appDirectory() / "LaunchScreen.storyboard", storyboard(true));
    ReactNativeDelegate delegate;

    for (const std::optional<foundation::Dictionary>& props :
         {std::optional<foundation::Dictionary>{}, std::optional<foundation::Dictionary>{{{"a", 1}}}}) {
        auto view = std::dynamic_pointer_cast<runtime::ClassicRootView>(
            delegate.createRootViewWithBridge(bridge_, "Parvoxen", props));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->backgroundColor(), uikit::UIColor(1.0, 1.0, 1.0, 1.0));
        ASSERT_TRUE(view->loadingView());
        EXPECT_EQ(view->loadingView()->backgroundColor(), uikit::UIColor(0.25, 0.5, 0.75, 1.0))
            << "the loading view is the storyboard's initial controller's view";
        EXPECT_EQ(view->loadingViewFadeDelay(), 0.5);
        EXPECT_EQ(view->loadingViewFadeDuration(), 0.5);
    }
}

TEST_F(ReactNativeDelegateTest, WithoutAnInitialControllerTheViewIsLeftAsTheBaseMadeIt)
{
    useInfoPlist(false);
    for (bool storyboardPresent : {true, false}) {
        SCOPED_TRACE(storyboardPresent ? "no initial controller" : "no storyboard");
        std::filesystem::remove(device_.appDirectory() / "LaunchScreen.storyboard");
        if (storyboardPresent)
            write(device_.appDirectory() / "LaunchScreen.storyboard", storyboard(false));
        ReactNativeDelegate delegate;
        auto view = std::dynamic_pointer_cast<runtime::ClassicRootView>(
            delegate.createRootViewWithBridge(bridge_, "Parvoxen", std::nullopt));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->backgroundColor(), uikit::UIColor::systemBackgroundColor());
        EXPECT_FALSE(view->loadingView());
    }
}

TEST_F(ReactNativeDelegateTest, AViewThatIsNotTheClassicRootViewIsAnsweredUntouched)
{
    useInfoPlist(true);
    write(device_.appDirectory() / "LaunchScreen.storyboard", storyboard(true));
    ReactNativeDelegate delegate;
    std::shared_ptr<uikit::UIView> view = delegate.createRootViewWithBridge(bridge_, "Parvoxen", std::nullopt);
    ASSERT_TRUE(std::dynamic_pointer_cast<runtime::SurfaceRootView>(view));
    EXPECT_EQ(view->backgroundColor(), uikit::UIColor::systemBackgroundColor());
    EXPECT_TRUE(view->subviews().empty());
}

} // namespace
} // namespace parvoxen
