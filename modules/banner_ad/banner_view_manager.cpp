/*
 * Bridges the script's banner component to BannerView. It registers the manager, exports five
 * commands addressed by a view's tag, declares the twelve properties the runtime may set on each
 * view, and makes a fresh BannerView for each component instance. Every command passes a pointer
 * to the BannerView member function of the same name to runOnMainQueue. That method resolves the
 * tag through resolveView and calls the operation only when the view found really is a BannerView;
 * otherwise it writes a diagnostic line.
 */
#include "modules/banner_ad/banner_view_manager.h"

#include "modules/banner_ad/ad_output.h"
#include "platform/runtime/modules/module_registry.h"

namespace parvoxen {

PV_REGISTER_MODULE(BannerViewManager)

std::vector<runtime::MethodExport> BannerViewManager::exportedMethods()
{
    using M = BannerViewManager;
    // Each command takes only the view's tag. Adding one means adding an entry here and a
    // BannerView member of type void(), because runOnMainQueue accepts only that signature.
    return {
        runtime::exportMethod("addBannerView:(nonnull NSNumber *)node", &M::addBannerView),
        runtime::exportMethod("loadBanner:(nonnull NSNumber *)node", &M::loadBanner),
        runtime::exportMethod("destroyBanner:(nonnull NSNumber *)node", &M::destroyBanner),
        runtime::exportMethod("openDebugMenu:(nonnull NSNumber *)node", &M::openDebugMenu),
        runtime::exportMethod("removeBannerView:(nonnull NSNumber *)node", &M::removeBannerView),
    };
}

std::shared_ptr<uikit::UIView> BannerViewManager::view()
{
    // The manager stores no reference to the views it makes, so each banner's state lives only in
    // its own view.
    return std::make_shared<BannerView>();
}

std::vector<runtime::ViewProperty> BannerViewManager::viewProperties() const
{
    using V = BannerView;
    // All eight event properties share this type string, while the four properties before them
    // carry data values.
    constexpr const char* kEvent = "RCTDirectEventBlock";
    return {
        runtime::viewProperty("adId", "NSString", &V::setAdId),
        runtime::viewProperty("adSizes", "NSArray<NSArray>", &V::setAdSizes),
        runtime::viewProperty("apsSlots", "NSArray<NSDictionary>", &V::setApsSlots),
        runtime::viewProperty("targeting", "NSDictionary", &V::setTargeting),
        runtime::viewProperty("onAdClicked", kEvent, &V::setOnAdClicked),
        runtime::viewProperty("onAdClosed", kEvent, &V::setOnAdClosed),
        runtime::viewProperty("onAdDidRecordImpression", kEvent, &V::setOnAdDidRecordImpression),
        runtime::viewProperty("onAdLoaded", kEvent, &V::setOnAdLoaded),
        runtime::viewProperty("onAdFailedToLoad", kEvent, &V::setOnAdFailedToLoad),
        runtime::viewProperty("onAdRequest", kEvent, &V::setOnAdRequest),
        runtime::viewProperty("onAdResized", kEvent, &V::setOnAdResized),
        runtime::viewProperty("onPropsSet", kEvent, &V::setOnPropsSet),
    };
}

void BannerViewManager::addBannerView(std::int64_t node)
{
    // Like the four commands below, this only forwards; the tag is not checked until
    // runOnMainQueue's callback runs.
    runOnMainQueue(node, &BannerView::addBannerView);
}

void BannerViewManager::loadBanner(std::int64_t node)
{
    runOnMainQueue(node, &BannerView::loadBanner);
}

void BannerViewManager::destroyBanner(std::int64_t node)
{
    runOnMainQueue(node, &BannerView::destroyBanner);
}

void BannerViewManager::openDebugMenu(std::int64_t node)
{
    runOnMainQueue(node, &BannerView::openDebugMenu);
}

void BannerViewManager::removeBannerView(std::int64_t node)
{
    runOnMainQueue(node, &BannerView::removeBannerView);
}

void BannerViewManager::runOnMainQueue(std::int64_t tag, void (BannerView::*operation)()) const
{
    // Dropped without a line when the runtime and its UI manager are gone.
    resolveView(tag, [tag, operation](const std::shared_ptr<uikit::UIView>& view) {
        // Both a null view and a view of another class fail this cast and reach the diagnostic
        // line, so a stale or mistyped tag never calls the operation.
        if (auto banner = std::dynamic_pointer_cast<BannerView>(view)) {
            (banner.get()->*operation)();
            return;
        }
        writeAdLine("Could not find BannerView for react tag: " + std::to_string(tag));
    });
}

} // namespace parvoxen
