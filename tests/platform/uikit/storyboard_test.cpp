#include "platform/uikit/storyboard.h"

#include "platform/uikit/screen.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace uikit {
namespace {

// A storyboard of one scene whose controller has id "vc-1"; `documentAttributes`
// and `viewContent` fill in the variable parts.
std::string storyboard(const std::string& documentAttributes, const std::string& viewContent)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<document type="com.apple.InterfaceBuilder3.CocoaTouch.Storyboard.XIB" version="3.0" launchScreen="YES" )" +
           documentAttributes + R"(>
    <scenes>
        <scene sceneID="scene-1">
            <objects>
                <viewController id="vc-1" sceneMemberID="viewController">
                    <view key="view" contentMode="scaleToFill" id="view-1">
                        <rect key="frame" x="0.0" y="0.0" width="393" height="852"/>
                        )" +
           viewContent + R"(
                    </view>
                </viewController>
                <placeholder placeholderIdentifier="IBFirstResponder" id="fr-1" sceneMemberID="firstResponder"/>
            </objects>
        </scene>
    </scenes>
</document>
)";
}

class StoryboardTest : public testing::Test {
protected:
    void write(const std::string& name, const std::string& contents)
    {
        std::ofstream(device.appDirectory() / name, std::ios::binary) << contents;
    }

    tests::SimulatedDevice device;
};

TEST_F(StoryboardTest, TheInitialControllerCarriesTheViewsBackgroundColour)
{
    struct Case {
        const char* name;
        std::string viewContent;
        std::optional<UIColor> expected;
    };
    const Case cases[] = {
        {"srgb",
         R"(<color key="backgroundColor" red="1" green="0.5" blue="0.25" alpha="0.75" colorSpace="custom" customColorSpace="sRGB"/>)",
         UIColor(1, 0.5, 0.25, 0.75)},
        {"no alpha", R"(<color key="backgroundColor" red="0" green="0" blue="1"/>)", UIColor(0, 0, 1, 1)},
        {"system", R"(<color key="backgroundColor" systemColor="systemBackgroundColor"/>)",
         UIColor::systemBackgroundColor()},
        {"none", "", std::nullopt},
        {"another key", R"(<color key="tintColor" red="1" green="0" blue="0" alpha="1"/>)", std::nullopt},
        {"unreadable", R"(<color key="backgroundColor" red="lots" green="0" blue="0" alpha="1"/>)", std::nullopt},
        {"incomplete", R"(<color key="backgroundColor" red="1" alpha="1"/>)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("LaunchScreen.storyboard", storyboard(R"(initialViewController="vc-1")", c.viewContent));
        std::optional<UIStoryboard> loaded = UIStoryboard::storyboardWithName("LaunchScreen");
        ASSERT_TRUE(loaded);
        std::shared_ptr<UIViewController> controller = loaded->instantiateInitialViewController();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->view()->backgroundColor(), c.expected);
        EXPECT_EQ(controller->view()->frame(), UIScreen::mainScreen().bounds());
        EXPECT_NE(loaded->instantiateInitialViewController(), controller) << "a new controller each time";
    }
}

TEST_F(StoryboardTest, NoInitialControllerUnlessTheDocumentNamesOneItHolds)
{
    for (const char* attributes :
         {"", R"(initialViewController="")", R"(initialViewController="fr-1")", R"(initialViewController="vc-2")"}) {
        SCOPED_TRACE(attributes);
        write("Main.storyboard", storyboard(attributes, ""));
        std::optional<UIStoryboard> loaded = UIStoryboard::storyboardWithName("Main");
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->instantiateInitialViewController(), nullptr);
    }
}

TEST_F(StoryboardTest, AMissingFileGivesNoStoryboard)
{
    EXPECT_FALSE(UIStoryboard::storyboardWithName("LaunchScreen"));
    EXPECT_FALSE(UIStoryboard::storyboardWithName("../LaunchScreen"));
}

TEST_F(StoryboardTest, ABrokenFileGivesNoStoryboardAndAWarningNamingIt)
{
    for (const char* contents : {"<document initialViewController=\"vc-1\"><scenes>", "", "<html></html>"}) {
        SCOPED_TRACE(contents);
        write("Broken.storyboard", contents);
        testing::internal::CaptureStderr();
        std::optional<UIStoryboard> loaded = UIStoryboard::storyboardWithName("Broken");
        std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded);
        EXPECT_NE(warning.find((device.appDirectory() / "Broken.storyboard").string()), std::string::npos) << warning;
    }
}

TEST_F(StoryboardTest, AnExplicitBundleIsSearchedInsteadOfTheMainOne)
{
    testing_support::TemporaryDirectory other;
    std::ofstream(other.path() / "Other.storyboard") << storyboard(R"(initialViewController="vc-1")", "");
    foundation::Bundle bundle(other.path());
    EXPECT_FALSE(UIStoryboard::storyboardWithName("Other"));
    std::optional<UIStoryboard> loaded = UIStoryboard::storyboardWithName("Other", &bundle);
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded->instantiateInitialViewController(), nullptr);
}

} // namespace
} // namespace uikit
