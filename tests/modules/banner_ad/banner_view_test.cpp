// The banner component through the runtime: its manager's declarations and
// commands, BannerView's properties, operations, banner callbacks and debug
// menu, as the script and the device log see them.

#include "modules/banner_ad/banner_view_manager.h"
#include "tests/modules/banner_ad/banner_test_support.h"

#include "platform/adserving/debug_options_view_controller.h"
#include "platform/uikit/application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvoxen::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using headerbidding::BiddingSettings;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// kEmpty is the payload a callback carries when it sends nothing, and onPropsSet, onAdLoaded and
// onAdClosed are compared against it below.
const Dictionary kEmpty;

// sizeTexts turns each size into its text through adserving::stringFromAdSize, so size lists can
// be compared as strings such as "320x50". An empty input gives an empty vector.
std::vector<std::string> sizeTexts(const std::vector<adserving::AdSizeValue>& values)
{
    std::vector<std::string> texts;
    for (const adserving::AdSizeValue& value : values)
        texts.push_back(adserving::stringFromAdSize(value.adSize()));
    return texts;
}

// command builds the script that dispatches a view manager command with no arguments. For example,
// command("loadBanner", 2) gives "UIManager.dispatchViewManagerCommand(2, 'loadBanner', []);". The
// tests join several of these into one run, so the commands are sent in that order.
std::string command(const std::string& name, std::int64_t tag)
{
    return "UIManager.dispatchViewManagerCommand(" + std::to_string(tag) + ", '" + name + "', []);";
}

TEST(BannerViewManagerTest, DeclaresTwelvePropertiesAndFiveCommandsAndNoConstants)
{
    BannerScript script;
    // find gives null when no module is registered under the name, so the ASSERT stops the test
    // before the entry is dereferenced.
    const runtime::ModuleEntry* entry = script.harness().runtime().modules().find("RNGAMBannerView");
    ASSERT_NE(entry, nullptr);
    std::vector<std::string> commands;
    // Each exported command must take a single argument named "node" and must not be synchronous.
    // ElementsAre then fixes both which commands exist and their order.
    for (const runtime::BoundMethod& method : entry->methods) {
        commands.push_back(method.scriptName);
        EXPECT_THAT(method.argumentNames, ElementsAre("node"));
        EXPECT_FALSE(method.invoker->synchronous());
    }
    EXPECT_THAT(commands, ElementsAre("addBannerView", "loadBanner", "destroyBanner", "openDebugMenu", "removeBannerView"));
    EXPECT_EQ(entry->queue, script.harness().runtime().viewQueue());
    EXPECT_TRUE(entry->constants.empty());

    std::vector<std::pair<std::string, std::string>> declared;
    // The instance is cast to BannerViewManager to read its declared properties. ElementsAre
    // checks every name and type text in declaration order, so adding, removing or reordering a
    // property fails this test.
    for (const runtime::ViewProperty& property : std::dynamic_pointer_cast<BannerViewManager>(entry->instance)->viewProperties())
        declared.emplace_back(property.name, property.typeText);
    const std::string event = "RCTDirectEventBlock";
    using P = std::pair<std::string, std::string>;
    EXPECT_THAT(declared, ElementsAre(P{"adId", "NSString"}, P{"adSizes", "NSArray<NSArray>"},
                                      P{"apsSlots", "NSArray<NSDictionary>"}, P{"targeting", "NSDictionary"},
                                      P{"onAdClicked", event}, P{"onAdClosed", event},
                                      P{"onAdDidRecordImpression", event}, P{"onAdLoaded", event},
                                      P{"onAdFailedToLoad", event}, P{"onAdRequest", event}, P{"onAdResized", event},
                                      P{"onPropsSet", event}));
    EXPECT_EQ(script.ui().managerModuleName("RNGAMBannerView"), "RNGAMBannerView");

    // The script collects the module object's keys that are not functions. An empty array shows
    // that no constants reach the script.
    script.run("const b = NativeModules.RNGAMBannerView;"
               "report(Object.keys(b).filter((key) => typeof b[key] !== 'function'));");
    // reports(2) takes two reports, and index 1 is the one this script sent.
    EXPECT_EQ(script.harness().reports(2)[1], Value(Array{}));
}

TEST(BannerViewManagerTest, ATagWithoutABannerViewWritesOneLineWhateverTheTestMode)
{
    BannerScript script;
    script.run("NativeModules.RNGAMBannerView.loadBanner(42);"       // no view
               "NativeModules.RNGAMBannerView.addBannerView(1);");   // the root view, of another kind
    // Test mode is never turned on in this test, yet both lines are still written.
    EXPECT_THAT(script.lines(), ElementsAre("RNGoogleAdManager: Could not find BannerView for react tag: 42",
                                            "RNGoogleAdManager: Could not find BannerView for react tag: 1"));
    // Neither command creates a banner.
    EXPECT_THAT(script.device().events("ad.bannerCreated"), IsEmpty());
}

TEST(BannerViewTest, OnPropsSetFiresWhenTheLastOfAdIdSizesAndItsCallbackArrives)
{
    // Each step holds the props sent in one update and the running total of onPropsSet events
    // expected after it, not the count for that step alone.
    struct Step {
        const char* props; // "HANDLER" stands for a handler of onPropsSet
        std::size_t firedSoFar;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The cases cover several paths. Sending id, sizes and the handler in either order fires once,
    // when the last of them arrives. Once all three are set, each non-null adSizes fires again,
    // even when it repeats a size, while adSizes: null does not fire. After adId: null, setting
    // adId alone fires nothing, and it takes another adSizes to fire. Changing the id alone is
    // quiet, but setting the handler again fires.
    const std::vector<Case> cases = {
        {"id, sizes, callback", {{"{adId: 'x'}", 0}, {"{adSizes: [[320, 50]]}", 0}, {"{onPropsSet: HANDLER}", 1}}},
        {"callback, sizes, id", {{"{onPropsSet: HANDLER}", 0}, {"{adSizes: [[320, 50]]}", 0}, {"{adId: 'x'}", 1}}},
        {"sizes three times",
         {{"{onPropsSet: HANDLER, adId: 'x'}", 0},
          {"{adSizes: [[320, 50]]}", 1},
          {"{adSizes: [[300, 250]]}", 2},
          {"{adSizes: [[320, 50]]}", 3},
          {"{adSizes: null}", 3}}},
        {"id first absent",
         {{"{adId: null}", 0}, {"{onPropsSet: HANDLER, adSizes: [[320, 50]]}", 0}, {"{adId: 'x'}", 0},
          {"{adSizes: [[320, 50]]}", 1}}},
        {"a later id, the callback again", {{"{onPropsSet: HANDLER, adSizes: [[320, 50]], adId: 'x'}", 1},
                                           {"{adId: 'y'}", 1}, {"{onPropsSet: HANDLER}", 2}}},
    };
    // One script serves all the cases. Each case gets a fresh tag, counting up from 11, so no case
    // sees another case's view or events.
    BannerScript script;
    std::int64_t tag = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++tag;
        const std::string handler = "on(" + std::to_string(tag) + ", 'onPropsSet')";
        // Each view starts with onPropsSet set to null, so the count for its case begins at zero.
        script.run("placeBanner(" + std::to_string(tag) + ", {onPropsSet: null});");
        for (const Step& step : c.steps) {
            std::string props = step.props;
            // Only the first "HANDLER" is replaced, and 7 is its length. Each props string holds
            // it at most once.
            if (std::size_t at = props.find("HANDLER"); at != std::string::npos)
                props.replace(at, 7, handler);
            script.run("UIManager.updateView(" + std::to_string(tag) + ", 'RNGAMBannerView', " + props + ");");
            // Events build up per tag, so the size here is compared with the running total.
            EXPECT_EQ(script.events(tag, "onPropsSet").size(), step.firedSoFar) << props;
        }
    }

    // Once the banner exists, sizes go to it and onPropsSet stays quiet.
    // Commands reach the main queue by way of the view queue: the update waits for the banner.
    script.run("placeBanner(30, {adId: 'x', adSizes: [[320, 50]]});" + command("addBannerView", 30));
    script.run("UIManager.updateView(30, 'RNGAMBannerView', {adSizes: [[300, 250], [728, 90]]});");
    // The only onPropsSet is an empty one, from before the banner existed. The size update after
    // the banner exists sent none.
    EXPECT_EQ(script.events(30, "onPropsSet"), std::vector<Value>{kEmpty});
    ASSERT_TRUE(script.lastBanner());
    // The update replaced the banner's sizes and did not add to them.
    EXPECT_THAT(sizeTexts(script.lastBanner()->validAdSizes()), ElementsAre("300x250", "728x90"));
}

TEST(BannerViewTest, TheBannerIsMadeOnceConfiguredAndShownOrHiddenByTheOperations)
{
    BannerScript script;
    // Tag 2's sizes include malformed entries: one value only, a string, and a negative width. Tag
    // 3 has no sizes. Destroying and removing on tag 2 before any banner exists must create none.
    script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50], [300, 250], [320], [1, 'a'], [-5, 10]]});"
               "placeBanner(3, {adId: '/1/home'});" +
               command("destroyBanner", 2) + command("removeBannerView", 2));
    EXPECT_THAT(script.device().events("ad.bannerCreated"), IsEmpty()) << "no banner before the first need";

    // Adding twice makes one banner and adds it twice.
    script.run(command("addBannerView", 2) + command("addBannerView", 2));
    std::shared_ptr<adserving::AdBannerView> banner = script.lastBanner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(script.device().events("ad.bannerCreated").size(), 1u);
    EXPECT_EQ(script.device().events("ad.bannerAdded").size(), 2u) << "added twice, the same banner";
    EXPECT_EQ(banner->superview(), script.view(2));
    EXPECT_THAT(sizeTexts(banner->validAdSizes()), ElementsAre("320x50", "300x250")) << "malformed entries left out";
    EXPECT_FALSE(banner->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(banner->rootViewController(), nullptr) << "the application has no delegate here";
    EXPECT_FALSE(banner->adUnitID()) << "the request gives it its ad unit id";

    // destroyBanner only detaches the banner. The next addBannerView puts the same object back.
    script.run(command("destroyBanner", 2));
    EXPECT_EQ(banner->superview(), nullptr);
    script.run(command("addBannerView", 2));
    EXPECT_EQ(banner->superview(), script.view(2));

    // Taken away through the runtime's managed-subview removal.
    script.run(command("removeBannerView", 2));
    EXPECT_EQ(banner->superview(), nullptr);
    EXPECT_EQ(script.lastBanner(), banner) << "the view keeps it";

    // Without sizes, a banner takes none; loading makes it without adding it.
    script.run(command("loadBanner", 3));
    std::shared_ptr<adserving::AdBannerView> unsized = script.lastBanner();
    // Tag 3 gets a banner of its own, separate from tag 2's.
    ASSERT_NE(unsized, banner);
    EXPECT_THAT(unsized->validAdSizes(), IsEmpty());
    EXPECT_EQ(unsized->superview(), nullptr);
    // Unlike addBannerView, loadBanner gives the banner its ad unit id from adId.
    EXPECT_EQ(unsized->adUnitID(), "/1/home");
    // Only the loadBanner on tag 3 has sent a request so far.
    EXPECT_EQ(script.device().events("ad.request").size(), 1u);
    EXPECT_THAT(script.lines(), IsEmpty()) << "test mode is off";
}

TEST(BannerViewTest, ALoadedAdReportsItsSizeTheLoadAndTheImpression)
{
    BannerScript script;
    // Test mode turns on the module's log lines, which stay off in the test above.
    BiddingSettings::shared().setTestMode(true);
    script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50], [300, 250]]});" + command("addBannerView", 2) +
               command("loadBanner", 2));
    // The wait ends at the impression, the last device event of this chain. The resize, load and
    // impression events before it are then in place.
    script.waitForDeviceEvents("ad.impression", 1);
    EXPECT_THAT(script.eventNames(),
                ElementsAre("2 onPropsSet", "2 onAdResized", "2 onAdLoaded", "2 onAdDidRecordImpression"));
    // The first reported size is the first of the declared sizes, 320x50.
    EXPECT_EQ(script.events(2, "onAdResized"), std::vector<Value>{(Dictionary{{"width", 320}, {"height", 50}})});
    EXPECT_EQ(script.events(2, "onAdLoaded"), std::vector<Value>{kEmpty});
    EXPECT_THAT(script.lines(), ElementsAre("RNGoogleAdManager: Ad size changed 320x50", "RNGoogleAdManager: Ad loaded",
                                            "RNGoogleAdManager: Ad did record impression: /1/home"));

    // A size change from the creative.
    script.lastBanner()->changeAdSize(adserving::adSizeFromCGSize({300, 250.5}));
    // settle lets the queued callback reach the script before the check.
    script.settle();
    EXPECT_EQ(script.events(2, "onAdResized").back(), Value(Dictionary{{"width", 300}, {"height", 250.5}}));
}

TEST(BannerViewTest, AFailedLoadReportsTheErrorsDescription)
{
    // The JSON given to the script makes the device fail the load with this error text, which
    // comes back to the script unchanged.
    BannerScript script(R"({"adLoadError": "Request Error: No ad to show."})");
    BiddingSettings::shared().setTestMode(true);
    // There is no addBannerView here. loadBanner alone makes the banner and sends the request.
    script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50]]});" + command("loadBanner", 2));
    script.waitForDeviceEvents("ad.failed", 1);
    EXPECT_EQ(script.events(2, "onAdFailedToLoad"),
              std::vector<Value>{(Dictionary{{"errorMessage", "Request Error: No ad to show."}})});
    EXPECT_THAT(script.events(2, "onAdLoaded"), IsEmpty());
    EXPECT_THAT(script.lines(), ElementsAre("RNGoogleAdManager: Ad failed to load. Reason: Request Error: No ad to show."));
}

TEST(BannerViewTest, AppEventsFromTheCreative)
{
    BannerScript script;
    BiddingSettings::shared().setTestMode(true);
    script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50]]});" + command("addBannerView", 2));
    std::shared_ptr<adserving::AdBannerView> banner = script.lastBanner();
    ASSERT_TRUE(banner);
    // Only the exact name "AD_CLICKED" sends onAdClicked. The lowercase name, the name with a
    // trailing space and other names send nothing. A missing url arrives as null.
    banner->receiveAppEvent("AD_CLICKED", "https://example.com/x");
    banner->receiveAppEvent("AD_CLICKED", std::nullopt);
    banner->receiveAppEvent("ad_clicked", "https://example.com/y");
    banner->receiveAppEvent("AD_CLICKED ", std::nullopt);
    banner->receiveAppEvent("SOMETHING_ELSE", "x");
    script.settle();
    EXPECT_EQ(script.events(2, "onAdClicked"),
              (std::vector<Value>{Dictionary{{"url", "https://example.com/x"}}, Dictionary{{"url", nullptr}}}));
    // A click leaves the banner attached.
    EXPECT_EQ(banner->superview(), script.view(2));

    // AD_CLOSED detaches the banner and sends an empty onAdClosed.
    banner->receiveAppEvent("AD_CLOSED", std::nullopt);
    script.settle();
    EXPECT_EQ(banner->superview(), nullptr);
    EXPECT_EQ(script.events(2, "onAdClosed"), std::vector<Value>{kEmpty});
    script.run(command("addBannerView", 2));
    EXPECT_EQ(banner->superview(), script.view(2)) << "the same banner comes back";
    // Re-adding after a close creates no new banner.
    EXPECT_EQ(script.device().events("ad.bannerCreated").size(), 1u);
    // The ignored event names write no line. Only the two real clicks and the close are logged.
    EXPECT_THAT(script.lines(), ElementsAre("RNGoogleAdManager: Ad clicked", "RNGoogleAdManager: Ad clicked",
                                            "RNGoogleAdManager: Ad closed"));
}

TEST(BannerViewTest, CallbacksWithoutTheirEventPropertySendNothingButStillLog)
{
    BannerScript script;
    BiddingSettings::shared().setTestMode(true);
    // Every event property is null, so the callbacks have nowhere to send.
    script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50]], onPropsSet: null, onAdResized: null,"
               " onAdLoaded: null, onAdDidRecordImpression: null, onAdClicked: null, onAdClosed: null});" +
               command("addBannerView", 2) + command("loadBanner", 2));
    script.waitForDeviceEvents("ad.impression", 1);
    script.lastBanner()->receiveAppEvent("AD_CLICKED", "u");
    script.lastBanner()->receiveAppEvent("AD_CLOSED", std::nullopt);
    script.settle();
    EXPECT_THAT(script.eventNames(), IsEmpty());
    // The five lines are the size change, the load, the impression, the click and the close, as
    // the tests above show.
    EXPECT_EQ(script.lines().size(), 5u);
}

// An application delegate whose window has a root view controller.
class WindowedAppDelegate : public uikit::UIApplicationDelegate {
public:
    // The root view controller is set once, at construction. window() returns that same window
    // every time.
    WindowedAppDelegate() { window_->setRootViewController(root); }
    std::shared_ptr<uikit::UIWindow> window() const override { return window_; }

    // root is public so the test can read what it presented and compare it with the banner's root
    // view controller.
    const std::shared_ptr<uikit::UIViewController> root = std::make_shared<uikit::UIViewController>();

private:
    std::shared_ptr<uikit::UIWindow> window_ = std::make_shared<uikit::UIWindow>();
};

TEST(BannerViewTest, TheDebugMenuNeedsAnAdIdAndIsPresentedFromTheRootViewController)
{
    BannerScript script;
    BiddingSettings::shared().setTestMode(true);
    // Tag 2 has sizes but no adId.
    script.run("placeBanner(2, {adSizes: [[320, 50]]});" + command("openDebugMenu", 2));
    // The opening line is written before the adId check, so both lines appear.
    EXPECT_THAT(script.lines(), ElementsAre("RNGoogleAdManager: Opening debug menu.",
                                            "RNGoogleAdManager: Can't open debug menu. No ad id set."));
    EXPECT_THAT(script.device().events("ad.debugOptions"), IsEmpty());

    // With an ad unit id but no root view controller: the screen is made, and not shown.
    script.run("UIManager.updateView(2, 'RNGAMBannerView', {adId: '/1/home'});" + command("openDebugMenu", 2));
    EXPECT_EQ(script.device().events("ad.debugOptions").size(), 1u);
    EXPECT_THAT(script.device().events("presentViewController"), IsEmpty());

    auto delegate = std::make_shared<WindowedAppDelegate>();
    // The delegate is set only for this run and cleared right after, so the shared application is
    // again without a delegate, as the earlier tests expect.
    uikit::UIApplication::sharedApplication().setDelegate(delegate);
    // The addBannerView in this run, while the delegate is set, gives the banner that delegate's
    // root view controller.
    script.run(command("openDebugMenu", 2) + command("addBannerView", 2));
    uikit::UIApplication::sharedApplication().setDelegate(nullptr);
    // The latest debug options event carries the ad unit id taken from adId.
    EXPECT_EQ(script.device().events("ad.debugOptions").back(),
              (Dictionary{{"event", "ad.debugOptions"}, {"adUnitID", "/1/home"}}));
    ASSERT_EQ(script.device().events("presentViewController").size(), 1u);
    EXPECT_EQ(*script.device().events("presentViewController")[0].find("class"), Value("DebugOptionsViewController"));
    EXPECT_EQ(*script.device().events("presentViewController")[0].find("animated"), Value(true));
    // The presentation went to the delegate's root view controller.
    EXPECT_TRUE(std::dynamic_pointer_cast<adserving::DebugOptionsViewController>(
        delegate->root->presentedViewController()));
    EXPECT_EQ(script.lastBanner()->rootViewController(), delegate->root);
}

} // namespace
} // namespace parvoxen::tests
