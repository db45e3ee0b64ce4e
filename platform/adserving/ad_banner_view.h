#pragma once
// A banner of the ad-serving client: a view that loads ads of one ad unit and
// shows each at the first of its valid sizes.
//
//   auto banner = std::make_shared<adserving::AdBannerView>();
//   banner->setAdUnitID("/1234/home");
//   banner->setValidAdSizes({adserving::valueForAdSize(adserving::adSizeFromCGSize({320, 50}))});
//   banner->setDelegate(delegate);
//   banner->loadRequest(adserving::AdRequest());
//
// Loading records the request in the device log ("ad.request": banner, adUnitID,
// customTargeting, validAdSizes, and the shared configuration's
// testDeviceIdentifiers and publisherFirstPartyIDEnabled) and asks the
// simulated ad server, which answers later on the main queue, one answer per
// load:
// - without an ad unit id or a valid size, a failure (AdErrorCode::InvalidRequest);
// - when the device profile's "adLoadError" is not empty, a failure with that
//   localized description (AdErrorCode::NoFill);
// - otherwise an ad at the first valid size: the size change when the size
//   differs from the banner's ("ad.resize", then the ad-size delegate), then
//   "ad.loaded" and the banner delegate, then an impression ("ad.impression")
//   as soon as the banner is in a window: at once, or when it is next added to
//   a view that is in one.
// A banner released before its answer gets none.
//
// Each banner gets a number, from 1 in the order the process makes them, shown
// in the device log ("ad.bannerCreated"; "ad.bannerAdded" with the superview's
// class; "ad.bannerRemoved"). The control channel addresses banners by it
// (control_commands.h) to play the creative's part: app events, size changes,
// impressions.
//
// Threading: main thread only, like every view; delegates are called there.
// The numbering is guarded for lookups from the main queue while banners go.

#include "platform/adserving/ad_request.h"
#include "platform/adserving/ad_size.h"
#include "platform/adserving/banner_delegates.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace adserving {

inline constexpr const char* kAdErrorDomain = "AdServingErrorDomain";
enum class AdErrorCode : std::int64_t {
    InvalidRequest = 1, // no ad unit id, or no valid size
    NoFill = 2,         // the ad server has no ad: the profile's "adLoadError"
};

class AdBannerView : public uikit::UIView {
public:
    // Zero frame and no ad size; numbered and logged at once.
    AdBannerView();
    ~AdBannerView() override;

    std::int64_t number() const { return number_; }

    const std::optional<std::string>& adUnitID() const { return adUnitID_; }
    void setAdUnitID(std::optional<std::string> adUnitID) { adUnitID_ = std::move(adUnitID); }
    // Held weakly, as the controller the banner presents from.
    std::shared_ptr<uikit::UIViewController> rootViewController() const { return rootViewController_.lock(); }
    void setRootViewController(const std::shared_ptr<uikit::UIViewController>& controller);
    const std::vector<AdSizeValue>& validAdSizes() const { return validAdSizes_; }
    void setValidAdSizes(std::vector<AdSizeValue> sizes) { validAdSizes_ = std::move(sizes); }
    void setDelegate(std::weak_ptr<BannerViewDelegate> delegate) { delegate_ = std::move(delegate); }
    void setAdSizeDelegate(std::weak_ptr<AdSizeDelegate> delegate) { adSizeDelegate_ = std::move(delegate); }
    void setAppEventDelegate(std::weak_ptr<AppEventDelegate> delegate) { appEventDelegate_ = std::move(delegate); }
    // The size of the ad shown; zero before the first.
    const AdSize& adSize() const { return adSize_; }

    void loadRequest(const AdRequest& request);

    // The platform's side, as the control channel drives it.
    // The live banner with that number; null when there is none.
    static std::shared_ptr<AdBannerView> bannerNumbered(std::int64_t number);
    // The creative sends an app event ("ad.appEvent", then the app-event delegate).
    void receiveAppEvent(const std::string& name, const std::optional<std::string>& info);
    // The creative changes the ad's size ("ad.resize", the ad-size delegate, then the frame).
    void changeAdSize(const AdSize& size);
    // An impression counts ("ad.impression", then the banner delegate).
    void recordImpression();

protected:
    void didMoveToSuperview() override;

private:
    // The ad server's answer to one load: the error, or an ad of that size.
    void answer(const std::variant<foundation::Error, AdSize>& outcome);

    const std::int64_t number_;
    std::optional<std::string> adUnitID_;
    std::weak_ptr<uikit::UIViewController> rootViewController_;
    std::vector<AdSizeValue> validAdSizes_;
    std::weak_ptr<BannerViewDelegate> delegate_;
    std::weak_ptr<AdSizeDelegate> adSizeDelegate_;
    std::weak_ptr<AppEventDelegate> appEventDelegate_;
    AdSize adSize_;
    // An ad arrived whose impression waits for the banner to be in a window.
    bool impressionPending_ = false;
};

} // namespace adserving
