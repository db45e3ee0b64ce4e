#pragma once
// BannerView: the native view of one "RNGAMBannerView" component. It owns at
// most one banner of the ad-serving client, made on first need and kept for
// the view's life, and turns the banner's callbacks into the component's
// events.
//
// Properties (stored, then):
//   adId         the ad unit id; its first assignment only may send onPropsSet
//   adSizes      [[width, height], ...]: onPropsSet before the banner exists,
//                the banner's valid sizes after
//   apsSlots     header-bidding slots [{"id", "size"}] (absent: none)
//   targeting    the script's custom targeting
//   onPropsSet   sends at once when adId and adSizes are there
//   onAdClicked {url}, onAdClosed, onAdDidRecordImpression, onAdLoaded,
//   onAdFailedToLoad {errorMessage}, onAdRequest, onAdResized {width, height}
// onPropsSet ({}) tells the script that the ad unit id and the sizes have both
// arrived: it fires when the last of adId (first assignment), adSizes and the
// callback itself arrives, and again at every present adSizes before the
// banner exists.
//
// Operations: addBannerView (the banner into this view), destroyBanner (out of
// its superview), loadBanner (requestBannerAd), removeBannerView (through the
// runtime's managed-subview removal), openDebugMenu (the client's debug
// options for adId). None discards the banner.
//
// Loading (requestBannerAd): a fresh ad request with the request targeting
// (ad_request_rules.h); without slots it goes out at once; with slots, bids
// are asked first (onAdRequest) and the request goes out with the answer:
// with the bid's pairs after a success, without after a failure.
//
// Diagnostic lines ("RNGoogleAdManager: " ...) go to standard output only
// while the bidding client's test mode is on, read at every line.
//
// Threading: main thread only, like every view: properties, operations, the
// banner's callbacks. The bidding client answers on its own thread; onSuccess
// and onFailure move there to the main queue, holding the view, and do all
// their work on the main thread.

#include "platform/adserving/ad_banner_view.h"
#include "platform/adserving/ad_request.h"
#include "platform/adserving/banner_delegates.h"
#include "platform/foundation/value.h"
#include "platform/headerbidding/bid_callback.h"
#include "platform/runtime/views/direct_event_block.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvoxen {

class BannerView : public uikit::UIView,
                   public adserving::BannerViewDelegate,
                   public adserving::AdSizeDelegate,
                   public adserving::AppEventDelegate,
                   public headerbidding::BidCallback {
public:
    explicit BannerView(uikit::CGRect frame = {});

    const std::optional<std::string>& adId() const { return adId_; }
    void setAdId(std::optional<std::string> adId);
    const std::optional<foundation::Array>& adSizes() const { return adSizes_; }
    void setAdSizes(std::optional<foundation::Array> adSizes);
    const foundation::Array& apsSlots() const { return apsSlots_; }
    void setApsSlots(std::optional<foundation::Array> apsSlots);
    const std::optional<foundation::Dictionary>& targeting() const { return targeting_; }
    void setTargeting(std::optional<foundation::Dictionary> targeting);
    void setOnAdClicked(runtime::DirectEventBlock callback) { onAdClicked_ = std::move(callback); }
    void setOnAdClosed(runtime::DirectEventBlock callback) { onAdClosed_ = std::move(callback); }
    void setOnAdDidRecordImpression(runtime::DirectEventBlock callback) { onAdDidRecordImpression_ = std::move(callback); }
    void setOnAdLoaded(runtime::DirectEventBlock callback) { onAdLoaded_ = std::move(callback); }
    void setOnAdFailedToLoad(runtime::DirectEventBlock callback) { onAdFailedToLoad_ = std::move(callback); }
    void setOnAdRequest(runtime::DirectEventBlock callback) { onAdRequest_ = std::move(callback); }
    void setOnAdResized(runtime::DirectEventBlock callback) { onAdResized_ = std::move(callback); }
    void setOnPropsSet(runtime::DirectEventBlock callback);

    void addBannerView();
    void destroyBanner();
    void loadBanner();
    void removeBannerView();
    void openDebugMenu();

    // The bidding client's answers; from any thread.
    void onSuccess(const headerbidding::BidResponse& response) override;
    void onFailure(int errorCode) override;

    // The banner's callbacks.
    void bannerViewDidReceiveAd(adserving::AdBannerView& bannerView) override;
    void bannerViewDidFailToReceiveAd(adserving::AdBannerView& bannerView, const foundation::Error& error) override;
    void bannerViewDidRecordImpression(adserving::AdBannerView& bannerView) override;
    void adViewWillChangeAdSize(adserving::AdBannerView& bannerView, const adserving::AdSize& size) override;
    void adViewDidReceiveAppEvent(adserving::AdBannerView& bannerView, const std::string& name,
                                  const std::optional<std::string>& info) override;

    static constexpr const char* kClickedEvent = "AD_CLICKED";
    static constexpr const char* kClosedEvent = "AD_CLOSED";

private:
    void adSizesDidChange();
    // Sends onPropsSet when adSizes, adId and the callback are all there.
    void sendPropsSetIfComplete();
    void createBannerView();
    std::vector<adserving::AdSizeValue> validAdSizeValues() const;
    void requestBannerAd();
    // Runs `work` on the main queue, holding this view until it has run.
    void onMainQueue(std::function<void(BannerView&)> work);

    // The application delegate's window's root view controller, if there is one.
    static std::shared_ptr<uikit::UIViewController> rootViewController();
    // One diagnostic line, while the bidding client's test mode is on.
    static void debugLog(std::string_view message);
    static void send(const runtime::DirectEventBlock& callback, foundation::Dictionary body);

    std::shared_ptr<adserving::AdBannerView> bannerView_;
    adserving::AdRequest adRequest_;
    bool isAdUnitSet_ = false;
    foundation::Array apsSlots_;
    std::optional<foundation::Dictionary> targeting_ = foundation::Dictionary();
    runtime::DirectEventBlock onAdClicked_;
    runtime::DirectEventBlock onAdClosed_;
    runtime::DirectEventBlock onAdDidRecordImpression_;
    runtime::DirectEventBlock onAdLoaded_;
    runtime::DirectEventBlock onAdFailedToLoad_;
    runtime::DirectEventBlock onAdRequest_;
    runtime::DirectEventBlock onAdResized_;
    runtime::DirectEventBlock onPropsSet_;
    std::optional<std::string> adId_;
    std::optional<foundation::Array> adSizes_;
};

} // namespace parvoxen
