#pragma once
// Shared by the banner ad module's tests: a runtime on a simulated device whose
// script places "RNGAMBannerView" components and reports every event they
// send, with standard output captured and both advertising clients' shared
// settings at their defaults.

#include "modules/banner_ad/banner_view.h"
#include "platform/adserving/ad_banner_view.h"
#include "platform/adserving/ad_serving_client.h"
#include "platform/headerbidding/bid_loader.h"
#include "platform/headerbidding/bidding_settings.h"
#include "platform/runtime/views/ui_manager.h"
#include "platform/uikit/window.h"
#include "tests/platform/runtime/script_harness.h"
#include "tests/platform/uikit/uikit_test_support.h"
#include "tests/support/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace parvoxen::tests {

// Both clients as the process starts.
inline void resetAdClients()
{
    headerbidding::BiddingSettings& bidding = headerbidding::BiddingSettings::shared();
    bidding.setAppKey("");
    bidding.setRichMediaPolicy(headerbidding::RichMediaPolicy::Auto);
    bidding.setUseGeoLocation(false);
    bidding.setLogLevel(headerbidding::LogLevel::Warn);
    bidding.setTestMode(false);
    adserving::RequestConfiguration& configuration = adserving::AdServingClient::sharedInstance().requestConfiguration();
    configuration.setTestDeviceIdentifiers({});
    configuration.setPublisherFirstPartyIDEnabled(true);
}

// The script's placeBanner(tag, props) creates a banner component under the
// root view (tag 1, in a window), with a handler reporting {tag, event, body}
// for each event property the props do not name; on(tag, name) makes such a
// handler. The test body runs on the main thread.
class BannerScript {
public:
    explicit BannerScript(std::string_view profileJson = "{}",
                          const runtime::ModuleRegistry* registry = &runtime::ModuleRegistry::shared())
        : device_(profileJson)
        , output_(runtime::tests::CapturedOutput::Streams::StandardOutputOnly)
        , harness_((resetAdClients(), kBundle), registry)
    {
        harness_.reports(1);
        window_->addSubview(root_);
        ui().registerRootView(1, root_);
    }
    // Lets every bid answer and what it causes happen here, on this test's
    // device. The test's failure messages went to the captured output too: they
    // are shown then.
    ~BannerScript()
    {
        awaitEarlierBidAnswers();
        resetAdClients();
        if (::testing::Test::HasFailure()) {
            output_.restore();
            std::fprintf(stderr, "%s", output_.standardOutput().c_str());
        }
    }

    runtime::tests::ScriptHarness& harness() { return harness_; }
    runtime::UIManager& ui() { return harness_.runtime().uiManager(); }
    const uikit::tests::SimulatedDevice& device() const { return device_; }

    // Runs `code` on the script thread, then settle().
    void run(const std::string& code)
    {
        harness_.evaluate(code);
        settle();
    }

    // Lets the view queue pass on the commands the script made so far, the main
    // queue run what is queued there then, and the script thread handle the
    // events sent by then.
    void settle()
    {
        std::atomic<bool> passed{false};
        harness_.runtime().viewQueue().async([&] { passed = true; });
        EXPECT_TRUE(testing_support::serveMainUntil([&] { return passed.load(); }));
        testing_support::drainMainQueue();
        harness_.onScriptThread([](runtime::ScriptContext&) {});
    }

    // The bodies of the events `name` of component `tag` so far, in order.
    std::vector<foundation::Value> events(std::int64_t tag, std::string_view name)
    {
        std::vector<foundation::Value> bodies;
        for (const foundation::Value& report : harness_.reports(1)) {
            const foundation::Dictionary* event = report.asDictionary();
            if (event && *event->find("tag") == foundation::Value(tag) && *event->find("event") == foundation::Value(name))
                bodies.push_back(*event->find("body"));
        }
        return bodies;
    }
    // Every event so far, as "TAG NAME".
    std::vector<std::string> eventNames()
    {
        std::vector<std::string> names;
        for (const foundation::Value& report : harness_.reports(1)) {
            if (const foundation::Dictionary* event = report.asDictionary())
                names.push_back(std::to_string(*event->find("tag")->asInteger()) + " " + *event->find("event")->asString());
        }
        return names;
    }

    // Serves the main queue until the device log holds `count` entries of `event`, then settle().
    void waitForDeviceEvents(std::string_view event, std::size_t count)
    {
        EXPECT_TRUE(testing_support::serveMainUntil([&] { return device_.events(event).size() >= count; }))
            << "only " << device_.events(event).size() << " " << event << " of " << count;
        settle();
    }

    std::shared_ptr<BannerView> view(std::int64_t tag) { return std::dynamic_pointer_cast<BannerView>(ui().viewForTag(tag)); }
    // The banner the client made last; null when it made none.
    std::shared_ptr<adserving::AdBannerView> lastBanner() const
    {
        std::vector<foundation::Dictionary> created = device_.events("ad.bannerCreated");
        return created.empty() ? nullptr : adserving::AdBannerView::bannerNumbered(*created.back().find("banner")->asInteger());
    }

    // The lines written to standard output so far.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(output_.standardOutput());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    // The bidding client answers in request order: once a bid of its own is
    // answered, every earlier answer has reached its view, which moved it to
    // the main queue; two rounds of the main queue run the answers and the ad
    // server's replies.
    void awaitEarlierBidAnswers()
    {
        struct Barrier : headerbidding::BidCallback {
            std::atomic<bool> answered{false};
            void onSuccess(const headerbidding::BidResponse&) override { answered = true; }
            void onFailure(int) override { answered = true; }
        };
        auto barrier = std::make_shared<Barrier>();
        headerbidding::BidLoader loader;
        loader.setSizes({*headerbidding::BannerSlotSize::make(1, 1, "barrier")});
        loader.loadAd(barrier);
        EXPECT_TRUE(testing_support::serveMainUntil([&] { return barrier->answered.load(); }));
        testing_support::drainMainQueue();
        testing_support::drainMainQueue();
    }

    static constexpr const char* kBundle = R"JS(
        const eventProperties = ['onAdClicked', 'onAdClosed', 'onAdDidRecordImpression', 'onAdLoaded',
                                 'onAdFailedToLoad', 'onAdRequest', 'onAdResized', 'onPropsSet'];
        globalThis.on = (tag, event) => (e) => report({tag, event, body: e.nativeEvent});
        globalThis.placeBanner = (tag, props) => {
            const all = Object.assign({}, props);
            for (const name of eventProperties)
                if (!(name in all)) all[name] = on(tag, name);
            UIManager.createView(tag, 'RNGAMBannerView', 1, all);
            UIManager.setChildren(1, [tag]);
        };
        report('ready');
    )JS";

    uikit::tests::SimulatedDevice device_;
    runtime::tests::CapturedOutput output_;
    runtime::tests::ScriptHarness harness_;
    std::shared_ptr<uikit::UIWindow> window_ = std::make_shared<uikit::UIWindow>();
    std::shared_ptr<uikit::UIView> root_ = std::make_shared<uikit::UIView>();
};

} // namespace parvoxen::tests
