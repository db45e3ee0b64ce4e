// The ad-serving client: banners that ask the simulated ad server and answer
// their delegates on the main queue, the shared request configuration, ad
// sizes and the debug-options screen, with their device log.

#include "platform/adserving/ad_banner_view.h"
#include "platform/adserving/ad_serving_client.h"
#include "platform/adserving/debug_options_view_controller.h"
#include "platform/dispatch/queue.h"
#include "platform/uikit/window.h"
#include "tests/platform/uikit/uikit_test_support.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace adserving {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::drainMainQueue;
using uikit::tests::SimulatedDevice;

// Records every callback, in order, as text, and whether it came on the main thread.
class RecordingDelegate : public BannerViewDelegate, public AdSizeDelegate, public AppEventDelegate {
public:
    // Each callback appends one line of text, so a test compares the whole ordered sequence of
    // calls in a single expectation.
    void bannerViewDidReceiveAd(AdBannerView&) override { note("received"); }
    void bannerViewDidFailToReceiveAd(AdBannerView&, const foundation::Error& error) override
    {
        // The error's code is added after its description, so each failure case is told apart by
        // both, e.g. "failed: Request Error: No ad to show. (2)".
        note("failed: " + error.localizedDescription() + " (" + std::to_string(error.code()) + ")");
    }
    void bannerViewDidRecordImpression(AdBannerView&) override { note("impression"); }
    void adViewWillChangeAdSize(AdBannerView& banner, const AdSize& size) override
    {
        // The "from" part is the banner's frame size read back as an AdSize. On a first fill the
        // frame has no size yet, which gives "size 320x50 from 0x0".
        note("size " + stringFromAdSize(size) + " from " + stringFromAdSize(adSizeFromCGSize(banner.frame().size)));
    }
    void adViewDidReceiveAppEvent(AdBannerView&, const std::string& name,
                                  const std::optional<std::string>& info) override
    {
        note("event " + name + " " + info.value_or("<none>"));
    }

    std::vector<std::string> calls;
    bool allOnMain = true;

private:
    void note(std::string call)
    {
        // The flag is ANDed, so a single callback off the main thread keeps it false for the rest
        // of the test.
        allOnMain = allOnMain && dispatch::isMainThread();
        calls.push_back(std::move(call));
    }
};

// Turns a width and height into the AdSizeValue form that the banner's valid-size list takes.
AdSizeValue sized(double width, double height)
{
    return valueForAdSize(adSizeFromCGSize({width, height}));
}

class AdServingTest : public ::testing::Test {
protected:
    // By default the banner uses ad unit "/1234/home" and two valid sizes, with 320x50 listed
    // first. A test can pass other values to build an invalid request.
    std::shared_ptr<AdBannerView> makeBanner(std::optional<std::string> adUnitID = "/1234/home",
                                              std::vector<AdSizeValue> sizes = {sized(320, 50), sized(300, 250)})
    {
        auto banner = std::make_shared<AdBannerView>();
        banner->setAdUnitID(std::move(adUnitID));
        banner->setValidAdSizes(std::move(sizes));
        // The same recorder serves as all three delegates, so size, ad and app-event callbacks
        // land in one list in the order they came.
        banner->setDelegate(delegate);
        banner->setAdSizeDelegate(delegate);
        banner->setAppEventDelegate(delegate);
        return banner;
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(AdServingTest, ALoadLogsTheRequestAndFillsAtTheFirstValidSizeOnTheMainQueue)
{
    SimulatedDevice device;
    // The request configuration is the shared instance, so it outlives this test. The test resets
    // these two settings at its end so that later request logs do not carry them.
    RequestConfiguration& configuration = AdServingClient::sharedInstance().requestConfiguration();
    configuration.setTestDeviceIdentifiers({"device-a", "device-b"});
    configuration.setPublisherFirstPartyIDEnabled(false);
    auto banner = makeBanner();
    AdRequest request;
    // A key with an empty value is still sent and logged, as the ad.request expectation below
    // shows.
    request.setCustomTargeting(CustomTargeting{{"section", "news"}, {"tier", ""}});

    banner->loadRequest(request);
    // The answer is queued on the main queue rather than delivered inside loadRequest. Draining
    // the queue is what runs it.
    EXPECT_THAT(delegate->calls, IsEmpty()) << "the answer comes later";
    drainMainQueue();

    // The fill takes the first valid size, and the size change is announced before "received".
    EXPECT_THAT(delegate->calls, ElementsAre("size 320x50 from 0x0", "received"));
    EXPECT_TRUE(delegate->allOnMain);
    EXPECT_EQ(banner->adSize(), adSizeFromCGSize({320, 50}));
    EXPECT_EQ(banner->frame().size, (uikit::CGSize{320, 50}));
    const std::string number = std::to_string(banner->number());
    EXPECT_THAT(device.events("ad.request"),
                ElementsAre(Dictionary{{"event", "ad.request"},
                                       {"banner", banner->number()},
                                       {"adUnitID", "/1234/home"},
                                       {"customTargeting", Dictionary{{"section", "news"}, {"tier", ""}}},
                                       {"validAdSizes", Array{"320x50", "300x250"}},
                                       {"testDeviceIdentifiers", Array{"device-a", "device-b"}},
                                       {"publisherFirstPartyIDEnabled", false}}));
    EXPECT_THAT(device.events("ad.loaded"),
                ElementsAre(Dictionary{{"event", "ad.loaded"}, {"banner", banner->number()}, {"size", "320x50"}}));
    // An impression is recorded only once the banner is in a window.
    EXPECT_THAT(device.events("ad.impression"), IsEmpty()) << "not in a window yet";

    // Into a window: the impression counts then, once.
    auto window = std::make_shared<uikit::UIWindow>();
    // The banner is put into a plain view that already sits in a window. This shows that entering
    // a window through a superview is enough.
    auto holder = std::make_shared<uikit::UIView>();
    window->addSubview(holder);
    holder->addSubview(banner);
    // Removing the banner and adding it back checks that the impression is counted once, not once
    // for each time it is added.
    banner->removeFromSuperview();
    holder->addSubview(banner);
    EXPECT_THAT(delegate->calls, ElementsAre("size 320x50 from 0x0", "received", "impression"));

    // In a window already, a second ad of the same size: no size change, the impression at once.
    banner->loadRequest(AdRequest());
    // The banner is already in a window and already at 320x50. So there is no size line, and
    // "impression" follows "received" straight away.
    drainMainQueue();
    EXPECT_THAT(delegate->calls,
                ElementsAre("size 320x50 from 0x0", "received", "impression", "received", "impression"));
    // The second request set no custom targeting, and its logged field is null rather than an
    // empty dictionary.
    EXPECT_EQ(device.events("ad.request").at(1).find("customTargeting")->isNull(), true);
    configuration.setTestDeviceIdentifiers({});
    configuration.setPublisherFirstPartyIDEnabled(true);
}

TEST_F(AdServingTest, RequestsThatCannotFillFailWithADescription)
{
    struct Case {
        const char* profile;
        std::optional<std::string> adUnitID;
        std::vector<AdSizeValue> sizes;
        std::string expected;
    };
    // Code 2 is a load error set by the device profile, and code 1 is an invalid request. A
    // missing ad unit ID and an empty one fail the same way. An empty size list fails too.
    const std::vector<Case> cases = {
        {R"({"adLoadError": "Request Error: No ad to show."})", "/1/a", {sized(320, 50)},
         "failed: Request Error: No ad to show. (2)"},
        {"{}", std::nullopt, {sized(320, 50)}, "failed: Invalid request: the banner has no ad unit ID. (1)"},
        {"{}", "", {sized(320, 50)}, "failed: Invalid request: the banner has no ad unit ID. (1)"},
        {"{}", "/1/a", {}, "failed: Invalid request: the banner has no valid ad size. (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case gets its own simulated device from the profile JSON, with an "adLoadError"
        // entry making the load fail with that text. Its log therefore holds only this case's
        // events.
        SimulatedDevice device(c.profile);
        // The fixture's recorder is shared by all cases, so it is cleared before each one.
        delegate->calls.clear();
        auto banner = makeBanner(c.adUnitID, c.sizes);
        banner->loadRequest(AdRequest());
        drainMainQueue();
        EXPECT_THAT(delegate->calls, ElementsAre(c.expected));
        ASSERT_EQ(device.events("ad.failed").size(), 1u);
        EXPECT_EQ(*device.events("ad.failed")[0].find("banner"), Value(banner->number()));
        EXPECT_THAT(device.events("ad.loaded"), IsEmpty());
    }
}

TEST_F(AdServingTest, BannersAreNumberedAndTheirMovesAndTheCreativesPartAreLogged)
{
    SimulatedDevice device;
    auto first = makeBanner();
    auto second = makeBanner();
    // Banners are numbered one after another in the order they were created.
    EXPECT_EQ(second->number(), first->number() + 1);
    EXPECT_EQ(AdBannerView::bannerNumbered(first->number()), first);
    EXPECT_THAT(device.events("ad.bannerCreated"),
                ElementsAre(Dictionary{{"event", "ad.bannerCreated"}, {"banner", first->number()}},
                            Dictionary{{"event", "ad.bannerCreated"}, {"banner", second->number()}}));

    // The superview is a window, so the ad.bannerAdded entry names its class, "UIWindow".
    auto holder = std::make_shared<uikit::UIWindow>();
    holder->addSubview(first);
    first->removeFromSuperview();
    EXPECT_THAT(device.events("ad.bannerAdded"),
                ElementsAre(Dictionary{{"event", "ad.bannerAdded"}, {"banner", first->number()}, {"superview", "UIWindow"}}));
    EXPECT_THAT(device.events("ad.bannerRemoved"),
                ElementsAre(Dictionary{{"event", "ad.bannerRemoved"}, {"banner", first->number()}}));

    // These calls reach the delegate at once: the expectation below is checked with no drain of
    // the main queue.
    first->receiveAppEvent("AD_CLICKED", "https://example.com/x");
    first->receiveAppEvent("custom", std::nullopt);
    // A fractional height is kept in the frame and printed without trailing zeros, as 250.5.
    first->changeAdSize(adSizeFromCGSize({300, 250.5}));
    first->recordImpression();
    EXPECT_THAT(delegate->calls, ElementsAre("event AD_CLICKED https://example.com/x", "event custom <none>",
                                             "size 300x250.5 from 0x0", "impression"));
    EXPECT_EQ(first->frame().size, (uikit::CGSize{300, 250.5}));
    // An app event without info is logged with a null "info" rather than with the key left out.
    EXPECT_THAT(device.events("ad.appEvent"),
                ElementsAre(Dictionary{{"event", "ad.appEvent"}, {"banner", first->number()}, {"name", "AD_CLICKED"},
                                       {"info", "https://example.com/x"}},
                            Dictionary{{"event", "ad.appEvent"}, {"banner", first->number()}, {"name", "custom"},
                                       {"info", nullptr}}));

    const std::int64_t gone = second->number();
    // Dropping the test's pointer makes the lookup return nullptr, so the registry by number does
    // not keep a banner alive.
    second.reset();
    EXPECT_EQ(AdBannerView::bannerNumbered(gone), nullptr);
    EXPECT_EQ(AdBannerView::bannerNumbered(0), nullptr);
}

TEST_F(AdServingTest, ABannerReleasedBeforeItsAnswerGetsNone)
{
    SimulatedDevice device;
    // The banner is released at the end of this statement, before its answer is run. It gets no
    // callback and no ad.loaded entry, though its request was already logged.
    makeBanner()->loadRequest(AdRequest());
    drainMainQueue();
    EXPECT_THAT(delegate->calls, IsEmpty());
    EXPECT_THAT(device.events("ad.loaded"), IsEmpty());
    EXPECT_EQ(device.events("ad.request").size(), 1u);
}

TEST(AdSizeTest, SizesKeepTheirPointsAndPrintShortest)
{
    const AdSize size = adSizeFromCGSize({320, 50});
    EXPECT_EQ(cgSizeFromAdSize(size), (uikit::CGSize{320, 50}));
    // An AdSize survives the trip into an AdSizeValue and back unchanged.
    EXPECT_EQ(valueForAdSize(size).adSize(), size);
    EXPECT_EQ(stringFromAdSize(size), "320x50");
    // Sizes print in shortest form: whole numbers with no decimal point, and fractions without
    // trailing zeros.
    EXPECT_EQ(stringFromAdSize(adSizeFromCGSize({320.5, 0.25})), "320.5x0.25");
}

TEST(DebugOptionsTest, TheScreenNamesItsAdUnitAndShowsWhenPresented)
{
    SimulatedDevice device;
    auto root = std::make_shared<uikit::UIViewController>();
    // Presenting the screen writes two log entries: ad.debugOptions with its ad unit ID, and
    // presentViewController with the controller's class name.
    root->presentViewController(std::make_shared<DebugOptionsViewController>("/1234/home"), true, nullptr);
    EXPECT_THAT(device.events("ad.debugOptions"),
                ElementsAre(Dictionary{{"event", "ad.debugOptions"}, {"adUnitID", "/1234/home"}}));
    ASSERT_EQ(device.events("presentViewController").size(), 1u);
    EXPECT_EQ(*device.events("presentViewController")[0].find("class"), Value("DebugOptionsViewController"));
}

} // namespace
} // namespace adserving
