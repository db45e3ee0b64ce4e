// BannerView's ad request and its header-bidding road.

#include "modules/banner_ad/ad_request_rules.h"
#include "modules/banner_ad/banner_view.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "platform/headerbidding/bid_loader.h"
#include "platform/headerbidding/bidding_settings.h"

namespace parvoxen {

void BannerView::requestBannerAd()
{
    // The ad unit id is applied again at every load, so a changed adId takes effect on the next
    // one.
    if (bannerView_)
        bannerView_->setAdUnitID(adId_);
    // A fresh request drops any bid pairs merged into the previous one.
    adRequest_ = adserving::AdRequest();
    adRequest_.setCustomTargeting(requestTargeting(targeting_));
    if (apsSlots_.empty()) {
        if (bannerView_)
            bannerView_->loadRequest(adRequest_);
        return;
    }

    // Problem lines reach output only in test mode, through debugLog.
    SlotSizes slots = slotSizesOf(apsSlots_);
    for (const std::string& problem : slots.problems)
        debugLog(problem);
    // Without a usable slot there is nothing to bid on: the request goes out as without slots.
    if (slots.sizes.empty()) {
        if (bannerView_)
            bannerView_->loadRequest(adRequest_);
        return;
    }
    headerbidding::BidLoader loader;
    loader.setSizes(std::move(slots.sizes));
    if (headerbidding::BiddingSettings::shared().testMode()) {
        // The raw slots, not the filtered ones, are logged. A failed conversion logs nothing.
        if (foundation::Result<std::string> json = foundation::toJson(foundation::Value(apsSlots_)))
            debugLog("APS request with config: " + json.value());
    }
    // The loader answers through onSuccess or onFailure on this view. onAdRequest is sent after
    // the bid request starts, and only on the bidding road.
    loader.loadAd(std::static_pointer_cast<BannerView>(shared_from_this()));
    send(onAdRequest_, {});
}

void BannerView::onSuccess(const headerbidding::BidResponse& response)
{
    if (!dispatch::isMainThread()) {
        // The response is captured by value, so the task does not depend on the caller's
        // reference.
        onMainQueue([response](BannerView& view) { view.onSuccess(response); });
        return;
    }
    debugLog("APS response with bid: " + response.bidInfo);
    if (!bannerView_) {
        debugLog("Banner not defined, ignoring APS repsonse");
        return;
    }
    // Bid pairs go over the targeting set in requestBannerAd.
    adRequest_.setCustomTargeting(targetingWithBid(adRequest_.customTargeting(), response.customTargeting));
    debugLog("GAM request with adunit id  " + adId_.value_or(std::string()) + " ");
    bannerView_->loadRequest(adRequest_);
}

void BannerView::onFailure(int errorCode)
{
    if (!dispatch::isMainThread()) {
        onMainQueue([errorCode](BannerView& view) { view.onFailure(errorCode); });
        return;
    }
    debugLog(bidFailureText(errorCode));
    debugLog("GAM request with adunit id  " + adId_.value_or(std::string()) + " ");
    // After a failure the request goes out with the script's targeting only.
    if (bannerView_)
        bannerView_->loadRequest(adRequest_);
}

} // namespace parvoxen
