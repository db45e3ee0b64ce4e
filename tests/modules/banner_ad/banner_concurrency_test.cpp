// Bid answers arrive on the bidding client's thread while the script keeps
// sending commands and property updates to the same banners: every answer is
// handled on the main thread, where the views live (ThreadSanitizer checks the
// rest).

#include "modules/banner_ad/banner_view_manager.h"
#include "modules/banner_ad/rn_google_ad_manager.h"
#include "tests/modules/banner_ad/banner_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace parvoxen::tests {
namespace {

// Counts where the bidding client's answers and the banner's callbacks reach the view.
struct Arrivals {
    // Answers seen off the main thread, which the test expects to come from the bidding client.
    std::atomic<int> answersOffMain{0};
    // Answers seen on the main thread. The test expects every answer to arrive once here as well
    // as once off the main thread.
    std::atomic<int> answersOnMain{0};
    // Banner callbacks that reached the view off the main thread, which is expected to stay 0.
    std::atomic<int> callbacksOffMain{0};
};

Arrivals& arrivals()
{
    // A single set of counts for the process. The test resets them before use because the views
    // reach them without any other handle.
    static Arrivals counts;
    return counts;
}

class ThreadCheckingBannerView : public BannerView {
public:
    // Each override counts where it was called and then forwards to BannerView, so the behaviour
    // under test is unchanged.
    void onSuccess(const headerbidding::BidResponse& response) override
    {
        noteAnswer();
        BannerView::onSuccess(response);
    }
    void onFailure(int errorCode) override
    {
        noteAnswer();
        BannerView::onFailure(errorCode);
    }
    void bannerViewDidReceiveAd(adserving::AdBannerView& banner) override
    {
        noteCallback();
        BannerView::bannerViewDidReceiveAd(banner);
    }
    void adViewWillChangeAdSize(adserving::AdBannerView& banner, const adserving::AdSize& size) override
    {
        noteCallback();
        BannerView::adViewWillChangeAdSize(banner, size);
    }
    void bannerViewDidRecordImpression(adserving::AdBannerView& banner) override
    {
        noteCallback();
        BannerView::bannerViewDidRecordImpression(banner);
    }

private:
    // The same override counts in one of two counters depending on the calling thread.
    static void noteAnswer() { ++(dispatch::isMainThread() ? arrivals().answersOnMain : arrivals().answersOffMain); }
    static void noteCallback()
    {
        if (!dispatch::isMainThread())
            ++arrivals().callbacksOffMain;
    }
};

class ThreadCheckingBannerViewManager : public BannerViewManager {
public:
    // Every banner component made through this manager is a counting view.
    std::shared_ptr<uikit::UIView> view() override { return std::make_shared<ThreadCheckingBannerView>(); }
};

const runtime::ModuleRegistry& threadCheckingRegistry()
{
    // Built once and never deleted, so the registry outlives every script that uses it.
    static runtime::ModuleRegistry* const registry = [] {
        auto* made = new runtime::ModuleRegistry;
        made->add(runtime::moduleClassOf<RNGoogleAdManager>("RNGoogleAdManager"));
        // Registered under the stock manager's name, so the script's RNGAMBannerView components
        // come from the counting manager in this registry.
        made->add(runtime::moduleClassOf<ThreadCheckingBannerViewManager>("BannerViewManager"));
        return made;
    }();
    return *registry;
}

TEST(BannerConcurrencyTest, BidAnswersMeetCommandsAndPropertyUpdatesOnlyOnTheMainThread)
{
    // 3 banners times 20 rounds makes 60 loads, one bid and one ad request each.
    constexpr int kBanners = 3;
    constexpr int kRounds = 20;
    // Resets the counts, since the static counts keep whatever an earlier run left.
    arrivals().answersOffMain = 0;
    arrivals().answersOnMain = 0;
    arrivals().callbacksOffMain = 0;
    // Every bid answer carries one pair, and the components come from the counting registry.
    BannerScript script(R"({"bidTargeting": ["bid=1"]})", &threadCheckingRegistry());
    // Each round updates targeting and sizes, loads, and alternates addBannerView on even rounds
    // with destroyBanner on odd ones. Testing is toggled at rounds 0, 5, 10 and 15: on at 0 and
    // 10, off at 5 and 15.
    script.run(R"JS(
        const ads = NativeModules.RNGoogleAdManager;
        ads.apsInit('app-key');
        ads.apsEnableTesting(true);
        ads.initialize({setPublisherFirstPartyIDEnabled: ['device-a']});
        const banners = NativeModules.RNGAMBannerView;
        for (let tag = 2; tag < 2 + )JS" + std::to_string(kBanners) + R"JS(; ++tag) {
            placeBanner(tag, {adId: '/1/unit-' + tag, adSizes: [[320, 50]], apsSlots: [{id: 'slot-' + tag}]});
            banners.addBannerView(tag);
        }
        for (let round = 0; round < )JS" + std::to_string(kRounds) + R"JS(; ++round) {
            for (let tag = 2; tag < 2 + )JS" + std::to_string(kBanners) + R"JS(; ++tag) {
                UIManager.updateView(tag, 'RNGAMBannerView', {targeting: {round: String(round)},
                                                               adSizes: [[320, 50], [300, 250 + round]]});
                UIManager.dispatchViewManagerCommand(tag, 'loadBanner', []);
                banners[round % 2 ? 'destroyBanner' : 'addBannerView'](tag);
                if (round % 5 === 0) ads.apsEnableTesting(round % 10 === 0);
            }
        }
    )JS");
    constexpr std::size_t kLoads = kBanners * kRounds;
    // Waits for all 60 loads, which covers every bid answer the test expects.
    script.waitForDeviceEvents("ad.loaded", kLoads);

    EXPECT_EQ(script.device().events("bid.request").size(), kLoads);
    EXPECT_EQ(script.device().events("ad.request").size(), kLoads);
    // Each of the 60 answers is counted once on the bidding thread and once on the main thread.
    EXPECT_EQ(arrivals().answersOffMain.load(), static_cast<int>(kLoads)) << "answers come on the bidding thread";
    EXPECT_EQ(arrivals().answersOnMain.load(), static_cast<int>(kLoads)) << "and are handled on the main thread";
    EXPECT_EQ(arrivals().callbacksOffMain.load(), 0);
    for (std::int64_t tag = 2; tag < 2 + kBanners; ++tag) {
        // One request event and one load per round for each banner, despite the destroy and add
        // commands.
        EXPECT_EQ(script.events(tag, "onAdRequest").size(), static_cast<std::size_t>(kRounds));
        EXPECT_EQ(script.events(tag, "onAdLoaded").size(), static_cast<std::size_t>(kRounds));
    }
    // No report was made off the script thread.
    EXPECT_EQ(script.harness().offThreadReports(), 0);
}

} // namespace
} // namespace parvoxen::tests
