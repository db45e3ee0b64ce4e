#pragma once
// What a banner of the ad-serving client tells the objects it calls back: its
// banner delegate (ads received, failed, impressions), its ad-size delegate
// (a size about to change) and its app-event delegate (named events from the
// ad's creative). A banner refers to its delegates weakly.
//
// Threading: the banner calls them on the main thread only.

#include "platform/adserving/ad_size.h"
#include "platform/foundation/error.h"

#include <optional>
#include <string>

namespace adserving {

class AdBannerView;

class BannerViewDelegate {
public:
    virtual ~BannerViewDelegate() = default;
    virtual void bannerViewDidReceiveAd(AdBannerView& bannerView) = 0;
    virtual void bannerViewDidFailToReceiveAd(AdBannerView& bannerView, const foundation::Error& error) = 0;
    virtual void bannerViewDidRecordImpression(AdBannerView& bannerView) = 0;
};

class AdSizeDelegate {
public:
    virtual ~AdSizeDelegate() = default;
    // Before the banner takes the new size.
    virtual void adViewWillChangeAdSize(AdBannerView& bannerView, const AdSize& size) = 0;
};

class AppEventDelegate {
public:
    virtual ~AppEventDelegate() = default;
    virtual void adViewDidReceiveAppEvent(AdBannerView& bannerView, const std::string& name,
                                          const std::optional<std::string>& info) = 0;
};

} // namespace adserving
