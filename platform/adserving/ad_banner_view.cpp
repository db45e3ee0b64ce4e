/*
 * Implements the banner. A registry for the whole process numbers each live banner so that control
 * commands can look it up. loadRequest logs the request and works out the simulated server's
 * answer at once, then delivers it on a later turn of the main queue through answer. answer either
 * reports the failure, or resizes when needed, logs the load and records an impression if the
 * banner is in a window. didMoveToSuperview logs each move and records a pending impression once
 * the banner is in a window.
 */
#include "platform/adserving/ad_banner_view.h"

#include "platform/adserving/ad_serving_client.h"
#include "platform/adserving/control_commands.h"
#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/class_registry.h"

#include <cassert>
#include <map>
#include <mutex>
#include <variant>

namespace adserving {
namespace {

using foundation::Dictionary;
using foundation::Value;

// The live banners by number. Never destroyed: banners may go while the process exits.
struct Banners {
    // Guards lastNumber and live during registration, lookup and removal.
    std::mutex mutex;
    // The counter only grows, so numbers are never reused and the first banner is 1.
    std::int64_t lastNumber = 0;
    // The registry does not own the banners; each destructor erases its own entry under the mutex.
    std::map<std::int64_t, AdBannerView*> live;

    static Banners& shared()
    {
        static auto* banners = new Banners();
        return *banners;
    }

    std::int64_t add(AdBannerView* banner)
    {
        std::lock_guard lock(mutex);
        // The pre-increment makes the first number 1, and returning lastNumber under the same lock
        // gives the number this call stored.
        live.emplace(++lastNumber, banner);
        return lastNumber;
    }
};

// The host's control channel offers the banner commands in every program that
// makes banners, which always links this file.
[[maybe_unused]] const bool controlCommandsRegistered = [] {
    // Runs while this file's statics are initialised, so the shared channel has the banner
    // commands before any banner is made.
    registerControlCommands(device::ControlChannel::shared());
    return true;
}();

void record(std::string_view event, Dictionary fields)
{
    device::Device::current()->log().record(event, fields);
}

Value targetingValue(const std::optional<CustomTargeting>& targeting)
{
    // Targeting that is absent is logged as a null value, not as an empty dictionary, so the log
    // tells the two apart.
    if (!targeting)
        return Value();
    Dictionary pairs;
    for (const auto& [key, value] : *targeting)
        pairs.set(key, value);
    return pairs;
}

foundation::Array textList(const std::vector<std::string>& texts)
{
    return foundation::Array(texts.begin(), texts.end());
}

foundation::Error adError(AdErrorCode code, std::string description)
{
    return foundation::Error::withDescription(kAdErrorDomain, static_cast<std::int64_t>(code), std::move(description));
}

// What the simulated ad server answers to a banner as it is when it loads.
std::variant<foundation::Error, AdSize> serverAnswer(const std::optional<std::string>& adUnitID,
                                                     const std::vector<AdSizeValue>& validAdSizes,
                                                     const device::Profile& profile)
{
    // The checks run in order (missing or empty id, then no sizes, then the profile's refusal) and
    // the first that applies wins, so a banner without an id reports InvalidRequest even when
    // adLoadError is set.
    if (!adUnitID || adUnitID->empty())
        return adError(AdErrorCode::InvalidRequest, "Invalid request: the banner has no ad unit ID.");
    if (validAdSizes.empty())
        return adError(AdErrorCode::InvalidRequest, "Invalid request: the banner has no valid ad size.");
    if (const std::string& refusal = profile.text("adLoadError"); !refusal.empty())
        return adError(AdErrorCode::NoFill, refusal);
    // Only the first valid size is served; the others are logged but never chosen.
    return validAdSizes.front().adSize();
}

} // namespace

// The banner is registered before any shared_ptr owns it, which is why bannerNumbered can find it
// and still get null.
AdBannerView::AdBannerView()
    : number_(Banners::shared().add(this))
{
    record("ad.bannerCreated", {{"banner", number_}});
}

AdBannerView::~AdBannerView()
{
    Banners& banners = Banners::shared();
    std::lock_guard lock(banners.mutex);
    // Once the entry is erased, lookups miss the banner; until then they still find it, but the
    // lock in bannerNumbered yields null because no owner is left.
    banners.live.erase(number_);
}

std::shared_ptr<AdBannerView> AdBannerView::bannerNumbered(std::int64_t number)
{
    Banners& banners = Banners::shared();
    std::lock_guard lock(banners.mutex);
    auto found = banners.live.find(number);
    if (found == banners.live.end())
        return nullptr;
    // Null for a banner on its way out, or one no shared_ptr owns.
    return std::static_pointer_cast<AdBannerView>(found->second->weak_from_this().lock());
}

void AdBannerView::setRootViewController(const std::shared_ptr<uikit::UIViewController>& controller)
{
    rootViewController_ = controller;
}

void AdBannerView::loadRequest(const AdRequest& request)
{
    assert(dispatch::isMainThread());
    // The shared configuration is read when the load starts, so the logged request shows the
    // settings as they were then.
    const RequestConfiguration& configuration = AdServingClient::sharedInstance().requestConfiguration();
    foundation::Array sizes;
    for (const AdSizeValue& value : validAdSizes_)
        sizes.push_back(stringFromAdSize(value.adSize()));
    const std::shared_ptr<const device::Device> device = device::Device::current();
    device->log().record("ad.request", {{"banner", number_},
                                        {"adUnitID", adUnitID_ ? Value(*adUnitID_) : Value()},
                                        {"customTargeting", targetingValue(request.customTargeting())},
                                        {"validAdSizes", std::move(sizes)},
                                        {"testDeviceIdentifiers", textList(configuration.testDeviceIdentifiers())},
                                        {"publisherFirstPartyIDEnabled", configuration.publisherFirstPartyIDEnabled()}});

    // The answer is decided at once from the banner's state at load time; only its delivery waits
    // for the main queue.
    std::variant<foundation::Error, AdSize> outcome = serverAnswer(adUnitID_, validAdSizes_, device->profile());
    // Captured weakly so that a banner released before the queue runs the block gets no answer.
    std::weak_ptr<UIResponder> weakSelf = weak_from_this();
    dispatch::Queue::main().async([weakSelf, outcome = std::move(outcome)] {
        if (auto self = std::static_pointer_cast<AdBannerView>(weakSelf.lock()))
            self->answer(outcome);
    });
}

void AdBannerView::answer(const std::variant<foundation::Error, AdSize>& outcome)
{
    if (const auto* failure = std::get_if<foundation::Error>(&outcome)) {
        record("ad.failed", {{"banner", number_}, {"error", failure->localizedDescription()}});
        if (auto delegate = delegate_.lock())
            delegate->bannerViewDidFailToReceiveAd(*this, *failure);
        return;
    }
    // A new ad of the banner's current size skips the resize and the call to the ad-size delegate.
    if (const AdSize& size = std::get<AdSize>(outcome); !(size == adSize_))
        changeAdSize(size);
    record("ad.loaded", {{"banner", number_}, {"size", stringFromAdSize(adSize_)}});
    // Set before the delegate runs, so a delegate that records the impression itself clears the
    // flag and the check below does not record a second one.
    impressionPending_ = true;
    if (auto delegate = delegate_.lock())
        delegate->bannerViewDidReceiveAd(*this);
    // With no window yet, the flag stays set and didMoveToSuperview records the impression later.
    if (impressionPending_ && window())
        recordImpression();
}

void AdBannerView::receiveAppEvent(const std::string& name, const std::optional<std::string>& info)
{
    assert(dispatch::isMainThread());
    record("ad.appEvent", {{"banner", number_}, {"name", name}, {"info", info ? Value(*info) : Value()}});
    if (auto delegate = appEventDelegate_.lock())
        delegate->adViewDidReceiveAppEvent(*this, name, info);
}

void AdBannerView::changeAdSize(const AdSize& size)
{
    assert(dispatch::isMainThread());
    record("ad.resize", {{"banner", number_}, {"size", stringFromAdSize(size)}});
    if (auto delegate = adSizeDelegate_.lock())
        delegate->adViewWillChangeAdSize(*this, size);
    // The delegate is told before adSize_ and the frame change, so during the call adSize() still
    // gives the old size.
    adSize_ = size;
    // Keeps the origin and replaces only the size.
    setFrame({frame().origin, cgSizeFromAdSize(size)});
}

void AdBannerView::recordImpression()
{
    assert(dispatch::isMainThread());
    // Cleared first, so a pending impression is recorded once, whether answer, a move or the
    // control channel triggers it.
    impressionPending_ = false;
    record("ad.impression", {{"banner", number_}});
    if (auto delegate = delegate_.lock())
        delegate->bannerViewDidRecordImpression(*this);
}

void AdBannerView::didMoveToSuperview()
{
    // A null superview means the banner was taken out of its parent.
    if (std::shared_ptr<UIView> parent = superview())
        record("ad.bannerAdded", {{"banner", number_}, {"superview", foundation::classNameOf(*parent)}});
    else
        record("ad.bannerRemoved", {{"banner", number_}});
    // Being added to a view that is in a window completes a waiting impression; after a removal
    // window() is null, so the flag stays set.
    if (impressionPending_ && window())
        recordImpression();
}

} // namespace adserving
