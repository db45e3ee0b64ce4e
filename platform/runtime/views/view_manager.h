#pragma once
// The base of a view manager: a classic module (ScriptModule, registered with
// PV_REGISTER_MODULE) that makes the native views of one component and
// declares their properties; its exported methods are the component's
// commands. The component's name is the module name without a trailing
// "Manager" ("RNGAMBannerView" stays, "ProbeViewManager" makes "ProbeView").
//
//   class BannerViewManager : public runtime::ViewManager {
//   public:
//       static std::string moduleName() { return "RNGAMBannerView"; }
//       static bool requiresMainQueueSetup() { return true; }
//       static std::vector<runtime::MethodExport> exportedMethods()
//       {
//           return {runtime::exportMethod("loadBanner:(nonnull NSNumber *)node", &BannerViewManager::loadBanner)};
//       }
//       std::shared_ptr<uikit::UIView> view() override { return std::make_shared<BannerView>(); }
//       std::vector<runtime::ViewProperty> viewProperties() const override
//       {
//           return {runtime::viewProperty("adId", "NSString", &BannerView::setAdId)};
//       }
//       void loadBanner(std::int64_t tag)
//       {
//           resolveView(tag, [tag](const std::shared_ptr<uikit::UIView>& view) { ... });
//       }
//   };
//
// A command takes the view's tag first. It runs on the runtime's view queue and
// reaches its view through resolveView(), on the main thread.
//
// Threading: view() on the main thread; viewProperties() once, at the runtime's
// set-up; commands on the view queue; uiManager() and resolveView() from any thread.

#include "platform/runtime/modules/script_module.h"
#include "platform/runtime/views/view_property.h"
#include "platform/uikit/view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace runtime {

class UIManager;

class ViewManager : public ScriptModule {
public:
    MethodQueue methodQueue() const final { return MethodQueue::View; }

    // A new view for one component the script places.
    virtual std::shared_ptr<uikit::UIView> view() = 0;
    virtual std::vector<ViewProperty> viewProperties() const { return {}; }

    // The UI manager of the runtime that set this manager up; null once that runtime is gone.
    std::shared_ptr<UIManager> uiManager() const { return uiManager_.lock(); }

    // Runtime only, at set-up, before any command runs.
    void attachUIManager(std::weak_ptr<UIManager> uiManager) { uiManager_ = std::move(uiManager); }

protected:
    using ViewBlock = std::function<void(const std::shared_ptr<uikit::UIView>& view)>;
    // Queues `block` on the main queue, where it receives the view registered under
    // `tag`, or null when there is none. Dropped when the runtime has ended by then.
    void resolveView(std::int64_t tag, ViewBlock block) const;

private:
    std::weak_ptr<UIManager> uiManager_;
};

} // namespace runtime
