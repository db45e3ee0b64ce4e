/*
 * Implements BannerView's properties, banner setup and delegate callbacks. Setters store their
 * value. adId, adSizes and onPropsSet feed sendPropsSetIfComplete, and once the banner exists,
 * adSizes go to the banner instead. createBannerView makes the banner lazily, from addBannerView
 * or loadBanner. It sets this view as the banner's delegate, ad size delegate and app event
 * delegate, and gives it the valid sizes. Each banner callback writes a test-mode line and sends
 * its event through send.
 */
#include "modules/banner_ad/banner_view.h"

#include "modules/banner_ad/ad_output.h"
#include "platform/adserving/debug_options_view_controller.h"
#include "platform/dispatch/queue.h"
#include "platform/headerbidding/bidding_settings.h"
#include "platform/runtime/views/ui_manager.h"
#include "platform/uikit/application.h"
#include "platform/uikit/window.h"

#include <cmath>

namespace parvoxen {
namespace {

using foundation::Value;

// A width or height of an adSizes entry: a finite number, not negative.
std::optional<double> dimension(const Value& value)
{
    std::optional<double> number = value.asNumber();
    // Rejects NaN, infinities and negatives; zero passes.
    if (!number || !std::isfinite(*number) || *number < 0)
        return std::nullopt;
    return number;
}

} // namespace

BannerView::BannerView(uikit::CGRect frame)
    : UIView(frame)
{
}

void BannerView::setAdId(std::optional<std::string> adId)
{
    adId_ = std::move(adId);
    // Only the first assignment can send onPropsSet, even when that first assignment is no id. In
    // that case a later id waits for adSizes or onPropsSet to arrive before onPropsSet can send.
    if (isAdUnitSet_)
        return;
    sendPropsSetIfComplete();
    isAdUnitSet_ = true;
}

void BannerView::setAdSizes(std::optional<foundation::Array> adSizes)
{
    adSizes_ = std::move(adSizes);
    adSizesDidChange();
}

void BannerView::setApsSlots(std::optional<foundation::Array> apsSlots)
{
    // Absent slots become an empty list, which requestBannerAd reads as no header bidding.
    apsSlots_ = std::move(apsSlots).value_or(foundation::Array());
}

void BannerView::setTargeting(std::optional<foundation::Dictionary> targeting)
{
    targeting_ = std::move(targeting);
}

void BannerView::setOnPropsSet(runtime::DirectEventBlock callback)
{
    onPropsSet_ = std::move(callback);
    sendPropsSetIfComplete();
}

void BannerView::adSizesDidChange()
{
    // Once the banner exists, new sizes go to it and onPropsSet is not sent again.
    if (bannerView_) {
        bannerView_->setValidAdSizes(validAdSizeValues());
        return;
    }
    sendPropsSetIfComplete();
}

void BannerView::sendPropsSetIfComplete()
{
    // Example: onPropsSet is already set, adSizes arrive, then adId arrives. The adId call sends;
    // nothing sends before all three are present.
    if (adSizes_ && adId_ && onPropsSet_)
        send(onPropsSet_, {});
}

void BannerView::createBannerView()
{
    bannerView_ = std::make_shared<adserving::AdBannerView>();
    // shared_from_this requires this view to be already owned by a shared_ptr. The banner holds it
    // as its delegates through that pointer.
    const std::shared_ptr<BannerView> self = std::static_pointer_cast<BannerView>(shared_from_this());
    bannerView_->setRootViewController(rootViewController());
    bannerView_->setDelegate(self);
    bannerView_->setAdSizeDelegate(self);
    bannerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    bannerView_->setAppEventDelegate(self);
    // Uses the sizes stored so far; later changes arrive through adSizesDidChange.
    bannerView_->setValidAdSizes(validAdSizeValues());
}

std::vector<adserving::AdSizeValue> BannerView::validAdSizeValues() const
{
    std::vector<adserving::AdSizeValue> values;
    if (!adSizes_)
        return values;
    for (const Value& entry : *adSizes_) {
        // An entry needs a width and a height; one without is left out.
        const foundation::Array* pair = entry.asArray();
        // Example: [[320, 50], [300], "x", [-1, 90]] gives one size, 320 by 50. Elements past the
        // second are ignored.
        if (!pair || pair->size() < 2)
            continue;
        std::optional<double> width = dimension((*pair)[0]);
        std::optional<double> height = dimension((*pair)[1]);
        if (!width || !height)
            continue;
        values.push_back(adserving::valueForAdSize(adserving::adSizeFromCGSize({*width, *height})));
    }
    return values;
}

std::shared_ptr<uikit::UIViewController> BannerView::rootViewController()
{
    std::shared_ptr<uikit::UIApplicationDelegate> delegate = uikit::UIApplication::sharedApplication().delegate();
    // Any missing link (delegate or window) yields null. The banner then gets a null root view
    // controller, and openDebugMenu presents nothing.
    std::shared_ptr<uikit::UIWindow> window = delegate ? delegate->window() : nullptr;
    return window ? window->rootViewController() : nullptr;
}

void BannerView::addBannerView()
{
    // After destroyBanner this re-adds the same banner rather than a new one.
    if (!bannerView_)
        createBannerView();
    addSubview(bannerView_);
}

void BannerView::destroyBanner()
{
    // Only detaches the banner; bannerView_ keeps it, so later operations reuse it.
    if (bannerView_)
        bannerView_->removeFromSuperview();
}

void BannerView::loadBanner()
{
    if (!bannerView_)
        createBannerView();
    requestBannerAd();
}

void BannerView::removeBannerView()
{
    // Goes through the UI manager rather than removeFromSuperview; the banner is kept.
    if (bannerView_)
        runtime::UIManager::removeManagedSubview(*this, bannerView_);
}

void BannerView::openDebugMenu()
{
    debugLog("Opening debug menu.");
    // The debug screen is built for the ad id, so without one no screen is made.
    if (!adId_) {
        debugLog("Can't open debug menu. No ad id set.");
        return;
    }
    auto screen = std::make_shared<adserving::DebugOptionsViewController>(*adId_);
    if (std::shared_ptr<uikit::UIViewController> root = rootViewController())
        root->presentViewController(screen, true, nullptr);
}

void BannerView::bannerViewDidReceiveAd(adserving::AdBannerView&)
{
    debugLog("Ad loaded");
    send(onAdLoaded_, {});
}

void BannerView::bannerViewDidFailToReceiveAd(adserving::AdBannerView&, const foundation::Error& error)
{
    const std::string reason = error.localizedDescription();
    // The same description becomes errorMessage in the event body.
    debugLog("Ad failed to load. Reason: " + reason);
    send(onAdFailedToLoad_, {{"errorMessage", reason}});
}

void BannerView::adViewWillChangeAdSize(adserving::AdBannerView&, const adserving::AdSize& size)
{
    debugLog("Ad size changed " + adserving::stringFromAdSize(size));
    // The event gives the new size in points, converted from the client's ad size.
    const uikit::CGSize points = adserving::cgSizeFromAdSize(size);
    send(onAdResized_, {{"width", points.width}, {"height", points.height}});
}

void BannerView::bannerViewDidRecordImpression(adserving::AdBannerView&)
{
    debugLog("Ad did record impression: " + adId_.value_or(std::string()));
    send(onAdDidRecordImpression_, {});
}

void BannerView::adViewDidReceiveAppEvent(adserving::AdBannerView& bannerView, const std::string& name,
                                          const std::optional<std::string>& info)
{
    // Only the two named app events are handled; any other name is ignored. A click sends its info
    // as url, or an empty value when none came. A close also detaches the banner that raised it.
    if (name == kClickedEvent) {
        debugLog("Ad clicked");
        send(onAdClicked_, {{"url", info ? Value(*info) : Value()}});
    } else if (name == kClosedEvent) {
        debugLog("Ad closed");
        bannerView.removeFromSuperview();
        send(onAdClosed_, {});
    }
}

void BannerView::debugLog(std::string_view message)
{
    if (headerbidding::BiddingSettings::shared().testMode())
        writeAdLine(message);
}

void BannerView::send(const runtime::DirectEventBlock& callback, foundation::Dictionary body)
{
    // An unset callback drops the event.
    if (callback)
        callback(std::move(body));
}

void BannerView::onMainQueue(std::function<void(BannerView&)> work)
{
    // The task holds a shared pointer to the view, so the view outlives the hop until work has run
    // on the main thread.
    dispatch::Queue::main().async(
        [self = std::static_pointer_cast<BannerView>(shared_from_this()), work = std::move(work)] { work(*self); });
}

} // namespace parvoxen
