// BannerView's ad request and header-bidding road through the runtime: the
// request targeting, the bid request on the slots, the bid answer's pairs and
// failures, and the diagnostic lines in test mode.

#include "tests/modules/banner_ad/banner_test_support.h"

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
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The simulated device's profile: its bid answers carry these "key=value" pairs, which later tests
// expect as section "bid" and bid_price "0.50".
constexpr const char* kBidProfile = R"({"bidTargeting": ["section=bid", "bid_price=0.50"]})";

std::string load(std::int64_t tag)
{
    // Dispatches the view manager's loadBanner command to the component with this tag, as the
    // script would.
    return "UIManager.dispatchViewManagerCommand(" + std::to_string(tag) + ", 'loadBanner', []);";
}

std::string prefixed(const std::string& line)
{
    // Every diagnostic line the module writes to standard output starts with this text.
    return "RNGoogleAdManager: " + line;
}

Value field(const Dictionary& entry, const char* name)
{
    // "<absent>" tells a missing key apart from a key holding null. The no-ad-id test relies on
    // that.
    const Value* value = entry.find(name);
    return value ? *value : Value("<absent>");
}

// Test mode on, and an application key, as the script would configure them.
void configureBidding(bool testMode = true)
{
    // BannerScript resets both clients when it is constructed, so this must run after the script
    // is made, not before.
    BiddingSettings::shared().setAppKey("app-key");
    BiddingSettings::shared().setTestMode(testMode);
}

// Without apsSlots no bid is asked, no onAdRequest event is sent, and only the size and load lines
// are written.
TEST(BannerAdRequestTest, WithoutSlotsTheRequestGoesOutAtOnceWithTheScriptTargeting)
{
    BannerScript script;
    configureBidding();
    script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50]],"
               " targeting: {section: 'news', count: 5, member: true}});" + load(2));
    script.waitForDeviceEvents("ad.loaded", 1);
    std::vector<Dictionary> requests = script.device().events("ad.request");
    ASSERT_EQ(requests.size(), 1u);
    // The number and the boolean become empty texts, as requestTargeting does.
    EXPECT_EQ(field(requests[0], "customTargeting"), Value(Dictionary{{"section", "news"}, {"count", ""}, {"member", ""}}));
    EXPECT_EQ(field(requests[0], "adUnitID"), Value("/1/home"));
    EXPECT_THAT(script.device().events("bid.request"), IsEmpty());
    EXPECT_THAT(script.events(2, "onAdRequest"), IsEmpty());
    EXPECT_THAT(script.lines(), ElementsAre(prefixed("Ad size changed 320x50"), prefixed("Ad loaded")));
}

TEST(BannerAdRequestTest, ABidOnTheSlotsAddsItsPairsToTheRequest)
{
    BannerScript script(kBidProfile);
    configureBidding();
    // Slot a has no size and c has a text size, so both go out as 300 by 250. Slot b uses only the
    // first two of its three numbers.
    script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50]], targeting: {section: 'news', page: 'home'},"
               " apsSlots: [{id: 'a'}, {id: 'b', size: [320, 50, 1]}, {id: 'c', size: '728x90'}]});" +
               load(2));
    script.waitForDeviceEvents("ad.loaded", 1);

    std::vector<Dictionary> bids = script.device().events("bid.request");
    ASSERT_EQ(bids.size(), 1u);
    EXPECT_EQ(field(bids[0], "slots"), Value(Array{Dictionary{{"width", 300}, {"height", 250}, {"slotId", "a"}},
                                                  Dictionary{{"width", 320}, {"height", 50}, {"slotId", "b"}},
                                                  Dictionary{{"width", 300}, {"height", 250}, {"slotId", "c"}}}));
    EXPECT_EQ(field(bids[0], "appKey"), Value("app-key"));
    // The bid's "section" replaces the script's, "page" is kept, and "bid_price" is added.
    EXPECT_EQ(field(script.device().events("ad.request").at(0), "customTargeting"),
              Value(Dictionary{{"section", "bid"}, {"page", "home"}, {"bid_price", "0.50"}}));
    EXPECT_THAT(script.eventNames(), ElementsAre("2 onPropsSet", "2 onAdRequest", "2 onAdResized", "2 onAdLoaded"));
    EXPECT_EQ(script.events(2, "onAdRequest"), std::vector<Value>{Dictionary()});
    // The bid info is read back from the device's log so the response line can be compared
    // exactly.
    const std::string bidInfo = *field(script.device().events("bid.response").at(0), "bidInfo").asString();
    // The config line repeats the script's slots as JSON exactly as given, not the sizes actually
    // sent. The GAM line has two spaces before the ad unit and one after it.
    EXPECT_THAT(script.lines(),
                ElementsAre(prefixed(R"(APS request with config: [{"id":"a"},{"id":"b","size":[320,50,1]},)"
                                     R"({"id":"c","size":"728x90"}])"),
                            prefixed("APS response with bid: " + bidInfo),
                            prefixed("GAM request with adunit id  /1/home "), prefixed("Ad size changed 320x50"),
                            prefixed("Ad loaded")));

    // Without targeting of the script's, the bid's pairs alone.
    script.run("placeBanner(3, {adId: '/1/home', adSizes: [[320, 50]], apsSlots: [{id: 'a'}]});" + load(3));
    // Waits for the second ad request, from tag 3.
    script.waitForDeviceEvents("ad.request", 2);
    EXPECT_EQ(field(script.device().events("ad.request").at(1), "customTargeting"),
              Value(Dictionary{{"section", "bid"}, {"bid_price", "0.50"}}));
}

TEST(BannerAdRequestTest, AFailedBidSendsTheRequestWithTheScriptTargetingAlone)
{
    struct Case {
        const char* profile;
        std::string failure;
    };
    // Code 83 has a name, and 7 is written as its number. Both still lead to the ad request.
    for (const Case& c : {Case{R"({"bidErrorCode": 83})", "APS request failed: No fill"},
                          Case{R"({"bidErrorCode": 7})", "APS request failed: 7"}}) {
        SCOPED_TRACE(c.profile);
        BannerScript script(c.profile);
        configureBidding();
        script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50]], targeting: {section: 'news'},"
                   " apsSlots: [{id: 'a', size: [320, 50]}]});" + load(2));
        script.waitForDeviceEvents("ad.loaded", 1);
        EXPECT_EQ(field(script.device().events("ad.request").at(0), "customTargeting"),
                  Value(Dictionary{{"section", "news"}}));
        // onAdRequest is still sent once for the failed bid.
        EXPECT_EQ(script.events(2, "onAdRequest").size(), 1u);
        EXPECT_THAT(script.lines(), ElementsAre(prefixed(R"(APS request with config: [{"id":"a","size":[320,50]}])"),
                                                prefixed(c.failure), prefixed("GAM request with adunit id  /1/home "),
                                                prefixed("Ad size changed 320x50"), prefixed("Ad loaded")));
    }
}

TEST(BannerAdRequestTest, EachAnswerLoadsTheRequestTheViewHoldsThen)
{
    BannerScript script(kBidProfile);
    // Test mode is off here, so no lines are written and only the requests are checked.
    configureBidding(false);
    script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50]], targeting: {round: '1'},"
               " apsSlots: [{id: 'a'}]});");
    std::shared_ptr<BannerView> view = script.view(2);
    ASSERT_TRUE(view);
    // On the main thread at one go: both bids are asked before either answer can be handled.
    view->loadBanner();
    view->setTargeting(Dictionary{{"round", "2"}});
    view->loadBanner();
    script.waitForDeviceEvents("ad.request", 2);
    EXPECT_EQ(script.device().events("bid.request").size(), 2u);
    const Value second(Dictionary{{"round", "2"}, {"section", "bid"}, {"bid_price", "0.50"}});
    for (const Dictionary& request : script.device().events("ad.request"))
        EXPECT_EQ(field(request, "customTargeting"), second);
}

TEST(BannerAdRequestTest, WithoutAnAdIdTheLineEndsInItsBlanksAndTheRequestHasNoAdUnit)
{
    BannerScript script(R"({"bidErrorCode": 82})");
    configureBidding();
    script.run("placeBanner(2, {adSizes: [[320, 50]], apsSlots: [{id: 'a'}]});" + load(2));
    script.waitForDeviceEvents("ad.failed", 1);
    // The key is present with a null value, which differs from "<absent>".
    EXPECT_EQ(field(script.device().events("ad.request").at(0), "adUnitID"), Value());
    // With no ad id, the GAM line keeps both spaces and the closing one around an empty id.
    EXPECT_THAT(script.lines(), ElementsAre(prefixed(R"(APS request with config: [{"id":"a"}])"),
                                            prefixed("APS request failed: Network timeout"),
                                            prefixed("GAM request with adunit id   "),
                                            prefixed("Ad failed to load. Reason: Invalid request: the banner has no "
                                                     "ad unit ID.")));
}

// Tag 2's second slot has no id, so it would give a problem line; with test mode off, that line,
// the click and the debug menu all write nothing.
TEST(BannerAdRequestTest, TheLinesFollowTheTestModeAtEachLine)
{
    BannerScript script(kBidProfile);
    configureBidding(false);
    script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50]], apsSlots: [{id: 'a'}, {size: [1, 2]}]});"
               "placeBanner(3, {adId: '/1/home', adSizes: [[320, 50]], apsSlots: [{id: 'a'}]});" +
               load(2) + load(3));
    script.waitForDeviceEvents("ad.loaded", 2);
    // Simulates a click on the last banner made.
    script.lastBanner()->receiveAppEvent("AD_CLICKED", "u");
    script.run("UIManager.dispatchViewManagerCommand(3, 'openDebugMenu', []);");
    EXPECT_THAT(script.lines(), IsEmpty()) << "test mode off: no line at all";
    EXPECT_EQ(script.device().events("bid.request").size(), 2u);
    // onAdRequest is sent whatever the test mode is.
    EXPECT_EQ(script.events(2, "onAdRequest").size(), 1u);

    // Turned on between the bid request and its answer: the answer's lines are written.
    std::shared_ptr<BannerView> view = script.view(3);
    // The bid is asked while test mode is off, so no config line is written for it. Only the
    // answer is handled after the mode is switched on.
    view->loadBanner();
    BiddingSettings::shared().setTestMode(true);
    script.waitForDeviceEvents("ad.request", 3);
    std::vector<std::string> lines = script.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.front(), HasSubstr("APS response with bid: "));
    // The GAM request line follows the response line directly.
    EXPECT_EQ(lines.at(1), prefixed("GAM request with adunit id  /1/home "));
}

TEST(BannerAdRequestTest, UnusableSlotsAreToldAndLeftOut)
{
    BannerScript script;
    configureBidding();
    // A slot whose description JSON cannot hold: the bid still goes, without the config line.
    script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50]],"
               " apsSlots: [{size: [320, 50]}, {id: 'a', when: new Date(0)}]});" + load(2));
    script.waitForDeviceEvents("ad.loaded", 1);
    // The first slot has no id and is left out. The Date field does not affect slot a, which gets
    // the default size.
    EXPECT_EQ(field(script.device().events("bid.request").at(0), "slots"),
              Value(Array{Dictionary{{"width", 300}, {"height", 250}, {"slotId", "a"}}}));
    EXPECT_EQ(script.events(2, "onAdRequest").size(), 1u);
    std::vector<std::string> lines = script.lines();
    ASSERT_GE(lines.size(), 2u);
    // The slot problem comes first, and no config line is written because the slots cannot become
    // JSON.
    EXPECT_EQ(lines[0], prefixed("APS slot 1 ignored: it has no text \"id\""));
    EXPECT_THAT(lines[1], HasSubstr("APS response with bid: "));

    // No usable slot: no bid to ask, the request goes out as without slots.
    script.run("placeBanner(3, {adId: '/1/home', adSizes: [[320, 50]], apsSlots: [{id: 'a', size: [320]}]});" +
               load(3));
    // A size with one integer leaves no usable slot.
    script.waitForDeviceEvents("ad.loaded", 2);
    // Still only the bid from tag 2.
    EXPECT_EQ(script.device().events("bid.request").size(), 1u);
    EXPECT_THAT(script.events(3, "onAdRequest"), IsEmpty());
    EXPECT_THAT(script.lines(), ::testing::Contains(prefixed("APS slot 1 ignored: its \"size\" holds fewer than two integers")));
}

TEST(BannerAdRequestTest, ABidAnswerForAViewWithoutABannerIsIgnored)
{
    BannerScript script;
    configureBidding();
    script.run("placeBanner(2, {adId: '/1/home', adSizes: [[320, 50]]});");
    std::shared_ptr<BannerView> view = script.view(2);
    ASSERT_TRUE(view);
    // The answers are called directly on the main thread, for a view that was placed but never
    // loaded.
    view->onSuccess(headerbidding::BidResponse{"bid-x", std::map<std::string, std::string>{{"k", "v"}}});
    view->onFailure(84);
    // Lets whatever the two answers queued run before the lines are read.
    script.settle();
    // The success answer is logged and then ignored. The failure writes its line and the GAM line,
    // yet no request goes out and no banner is made.
    EXPECT_THAT(script.lines(), ElementsAre(prefixed("APS response with bid: bid-x"),
                                            prefixed("Banner not defined, ignoring APS repsonse"),
                                            prefixed("APS request failed: Internal error"),
                                            prefixed("GAM request with adunit id  /1/home ")));
    EXPECT_THAT(script.device().events("ad.request"), IsEmpty());
    EXPECT_THAT(script.device().events("ad.bannerCreated"), IsEmpty());
}

} // namespace
} // namespace parvoxen::tests
