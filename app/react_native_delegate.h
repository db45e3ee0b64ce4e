#pragma once
// What the UI runtime's factory asks on the application's behalf: the script
// bundle shipped inside the application, and in classic mode the root view,
// which gets the launch screen as its loading view on white.
//
// Threading: the root-view hook runs on the main thread, inside the runtime's
// start; bundleURL() and sourceURLForBridge() may be asked from any thread and
// only read the main bundle.

#include "platform/runtime/app/app_factory_delegate.h"

namespace parvoxen {

class ReactNativeDelegate : public runtime::AppFactoryDelegate {
public:
    std::shared_ptr<uikit::UIView> createRootViewWithBridge(
        const runtime::Bridge& bridge, const std::string& moduleName,
        const std::optional<foundation::Dictionary>& initProps) override;
    std::optional<foundation::URL> sourceURLForBridge(const runtime::Bridge& bridge) const override;
    std::optional<foundation::URL> bundleURL() const override;
};

} // namespace parvoxen
