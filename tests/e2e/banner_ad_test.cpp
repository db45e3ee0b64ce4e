// Banner ads through the host program: the script configures both clients and
// places a banner; the device log shows the bid request and then the ad
// request with the merged targeting, the script receives the banner's events,
// and the control channel plays the creative's part.

#include "tests/e2e/device_log_json.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/test_bundle.h"
#include "tests/platform/device/temporary_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every event of the banner is printed as "event NAME BODY".
const char* const kBundle = R"JS(
AppRegistry.registerRunnable('Parvoxen', ({rootTag}) => {
    const ads = NativeModules.RNGoogleAdManager;
    ads.initialize({setPublisherFirstPartyIDEnabled: false});
    ads.apsInit('e2e-app-key');
    ads.apsEnableTesting(true);
    const tag = 11;
    const props = {
        adId: '/1234/e2e',
        adSizes: [[320, 50], [300, 250]],
        apsSlots: [{id: 'slot-e2e', size: [320, 50]}],
        targeting: {section: 'news', page: 'home'},
    };
    for (const name of ['onPropsSet', 'onAdRequest', 'onAdResized', 'onAdLoaded', 'onAdFailedToLoad',
                        'onAdDidRecordImpression', 'onAdClicked', 'onAdClosed'])
        props[name] = (e) => console.log('event ' + name + ' ' + JSON.stringify(e.nativeEvent));
    UIManager.createView(tag, 'RNGAMBannerView', rootTag, props);
    UIManager.setChildren(rootTag, [tag]);
    UIManager.dispatchViewManagerCommand(tag, 'addBannerView', []);
    UIManager.dispatchViewManagerCommand(tag, 'loadBanner', []);
});
)JS";

class BannerAdHostTest : public ::testing::Test {
protected:
    BannerAdHostTest() { e2e::writeTestBundle(app(), kBundle); }

    fs::path app() const { return directory_.path() / "app"; }
    fs::path deviceLogFile() const { return directory_.path() / "device-log.jsonl"; }

    std::unique_ptr<testing_support::ChildProcess> start(const std::string& profile = "{}")
    {
        e2e::writeFile(directory_.path() / "profile.json", profile);
        return e2e::launchHost({.app = app(),
                                .data = directory_.path() / "data",
                                .deviceLog = deviceLogFile(),
                                .standardError = directory_.path() / "stderr.txt",
                                .extra = {"--device", (directory_.path() / "profile.json").string()}});
    }

    testing_support::TemporaryDirectory directory_;
};

TEST_F(BannerAdHostTest, TheBannerBidsLoadsAndReportsItsEventsToTheScript)
{
    auto host = start();
    ASSERT_TRUE(host->waitForLine("event onAdDidRecordImpression {}")) << host->standardError();
    // The script prints its events in order; the module's lines come from the main thread meanwhile.
    std::vector<std::string> events;
    for (const std::string& line : host->output()) {
        if (line.starts_with("event "))
            events.push_back(line);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"event onPropsSet {}", "event onAdRequest {}",
                                                R"(event onAdResized {"width":320,"height":50})",
                                                "event onAdLoaded {}", "event onAdDidRecordImpression {}"}));
    EXPECT_NE(std::find(host->output().begin(), host->output().end(),
                        "RNGoogleAdManager: GAM request with adunit id  /1234/e2e "),
              host->output().end());

    std::vector<json> log = e2e::readDeviceLog(deviceLogFile());
    auto created = e2e::findEvent(log, "ad.bannerCreated");
    auto bid = e2e::findEvent(log, "bid.request");
    auto request = e2e::findEvent(log, "ad.request");
    ASSERT_TRUE(created && bid && request);
    EXPECT_LT(*bid, *request);
    EXPECT_EQ(log[*bid]["appKey"], "e2e-app-key");
    EXPECT_EQ(log[*bid]["testMode"], true);
    EXPECT_EQ(log[*bid]["slots"], json::parse(R"([{"width":320,"height":50,"slotId":"slot-e2e"}])"));
    EXPECT_EQ(log[*request]["adUnitID"], "/1234/e2e");
    EXPECT_EQ(log[*request]["customTargeting"],
              json::parse(R"({"section":"news","page":"home","bid_id":"demo-1","bid_price":"0.50"})"));
    EXPECT_EQ(log[*request]["validAdSizes"], json::parse(R"(["320x50","300x250"])"));
    EXPECT_EQ(log[*request]["publisherFirstPartyIDEnabled"], false);
    EXPECT_EQ(log[*request]["testDeviceIdentifiers"], json::array());

    const std::string banner = std::to_string(log[*created]["banner"].get<int>());
    host->writeLine("ad-event " + banner + " AD_CLICKED https://example.com/x");
    ASSERT_TRUE(host->waitForLine(R"(event onAdClicked {"url":"https://example.com/x"})")) << host->standardError();
    host->writeLine("ad-resize " + banner + " 300 250");
    ASSERT_TRUE(host->waitForLine(R"(event onAdResized {"width":300,"height":250})")) << host->standardError();
    host->writeLine("ad-resize " + banner + " wide 250");
    host->writeLine("ad-impression " + banner);
    ASSERT_TRUE(host->waitForLine("event onAdDidRecordImpression {}")) << host->standardError();
    host->writeLine("ad-event " + banner + " AD_CLOSED");
    ASSERT_TRUE(host->waitForLine("event onAdClosed {}")) << host->standardError();
    EXPECT_EQ(host->finish(), 0) << host->standardError();

    EXPECT_NE(host->standardError().find("ad-resize: \"wide 250\" is not a size in points; skipped"), std::string::npos)
        << host->standardError();
    log = e2e::readDeviceLog(deviceLogFile());
    auto removed = e2e::findEvent(log, "ad.bannerRemoved");
    ASSERT_TRUE(removed) << "AD_CLOSED takes the banner out of the view";
    EXPECT_EQ(log[*removed]["banner"].get<int>(), std::stoi(banner));
}

TEST_F(BannerAdHostTest, AProfileThatFailsAdsReportsTheErrorToTheScript)
{
    auto host = start(R"({"adLoadError": "No ad for this request.", "bidErrorCode": 83})");
    ASSERT_TRUE(host->waitForLine(R"(event onAdFailedToLoad {"errorMessage":"No ad for this request."})"))
        << host->standardError();
    // The module's own lines, without the script's, which may come between.
    std::vector<std::string> lines;
    for (const std::string& line : host->output()) {
        if (line.starts_with("RNGoogleAdManager: "))
            lines.push_back(line);
    }
    const auto failed = std::find(lines.begin(), lines.end(), "RNGoogleAdManager: APS request failed: No fill");
    ASSERT_NE(failed, lines.end());
    ASSERT_NE(failed + 1, lines.end());
    EXPECT_EQ(*(failed + 1), "RNGoogleAdManager: GAM request with adunit id  /1234/e2e ");
    EXPECT_EQ(host->finish(), 0) << host->standardError();

    std::vector<json> log = e2e::readDeviceLog(deviceLogFile());
    auto request = e2e::findEvent(log, "ad.request");
    ASSERT_TRUE(request);
    EXPECT_EQ(log[*request]["customTargeting"], json::parse(R"({"section":"news","page":"home"})"));
    EXPECT_FALSE(e2e::findEvent(log, "ad.loaded"));
}

} // namespace
