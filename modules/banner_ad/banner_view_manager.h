#pragma once
// BannerViewManager: the view manager of the script's banner component
// "RNGAMBannerView". It makes one BannerView for each component the script
// places, declares the component's twelve properties, and exports five
// commands that drive one banner, addressed by the view's tag:
//
//   UIManager.createView(tag, 'RNGAMBannerView', rootTag, {adId, adSizes, apsSlots, targeting, onAdLoaded, ...});
//   UIManager.dispatchViewManagerCommand(tag, 'loadBanner', []);
//   NativeModules.RNGAMBannerView.loadBanner(tag);       // the same
//
//   addBannerView(tag)  loadBanner(tag)  destroyBanner(tag)  openDebugMenu(tag)
//   removeBannerView(tag)
// Each command moves to the main queue (runOnMainQueue), finds the view there
// and runs the view's operation of the same name; a tag with no BannerView
// writes "RNGoogleAdManager: Could not find BannerView for react tag: N".
// No constants (an empty object).
//
// Threading: set up on the main thread; view() on the main thread; commands
// on the runtime's view queue, their bodies on the main queue.

#include "modules/banner_ad/banner_view.h"
#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/views/view_manager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace parvoxen {

class BannerViewManager : public runtime::ViewManager {
public:
    static std::string moduleName() { return "RNGAMBannerView"; }
    static bool requiresMainQueueSetup() { return true; }
    static std::vector<runtime::MethodExport> exportedMethods();

    std::shared_ptr<uikit::UIView> view() override;
    std::vector<runtime::ViewProperty> viewProperties() const override;

    void addBannerView(std::int64_t node);
    void loadBanner(std::int64_t node);
    void destroyBanner(std::int64_t node);
    void openDebugMenu(std::int64_t node);
    void removeBannerView(std::int64_t node);

private:
    // Runs the view operation on the BannerView of `tag`, on the main queue.
    void runOnMainQueue(std::int64_t tag, void (BannerView::*operation)()) const;
};

} // namespace parvoxen
