/*
 * Supplies the delegate's defaults: the three mode switches come from one Info.plist boolean read
 * once per delegate, the two bundle-location hooks throw until overridden, and the root-view hooks
 * make a plain controller, put the view into it, and pick the classic-mode root view by the
 * renderer switch.
 */
#include "platform/runtime/app/app_factory_delegate.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/system_log.h"
#include "platform/runtime/app/classic_root_view.h"
#include "platform/runtime/app/surface_root_view.h"
#include "platform/uikit/color.h"

#include <stdexcept>

namespace runtime {

RuntimeMode runtimeModeFromInfoDictionary(const foundation::Dictionary& info)
{
    const foundation::Value* entry = info.find(kRuntimeBridgelessKey);
    // No entry keeps the defaults, so an application that says nothing runs bridgeless with the
    // new renderer and direct-binding modules.
    if (!entry)
        return {};
    // One boolean drives all three switches: false gives {false, false, false}.
    if (const bool* enabled = entry->asBool())
        return {*enabled, *enabled, *enabled};
    foundation::systemLog(std::string("runtime: the Info.plist entry ") + kRuntimeBridgelessKey + " is " +
                          foundation::kindName(entry->kind()) + ", not a boolean; running in bridgeless mode");
    return {};
}

void AppFactoryDelegate::setDependencyProvider(std::shared_ptr<const AppDependencyProvider> provider)
{
    dependencyProvider_ = std::move(provider);
}

const RuntimeMode& AppFactoryDelegate::mode() const
{
    // call_once makes concurrent callers on other threads wait for the single read, and the
    // Info.plist is not read again for this delegate even if the bundle's dictionary changes
    // later.
    std::call_once(modeRead_,
                   [this] { mode_ = runtimeModeFromInfoDictionary(foundation::Bundle::main().infoDictionary()); });
    return mode_;
}

bool AppFactoryDelegate::bridgelessEnabled() const
{
    return mode().bridgeless;
}

bool AppFactoryDelegate::newRendererEnabled() const
{
    return mode().newRenderer;
}

bool AppFactoryDelegate::directBindingModulesEnabled() const
{
    return mode().directBindingModules;
}

std::optional<foundation::URL> AppFactoryDelegate::bundleURL() const
{
    throw std::logic_error("AppFactoryDelegate::bundleURL() must be overridden: the application's delegate says "
                           "where its script bundle is");
}

std::optional<foundation::URL> AppFactoryDelegate::sourceURLForBridge(const Bridge&) const
{
    throw std::logic_error("AppFactoryDelegate::sourceURLForBridge() must be overridden: the application's delegate "
                           "says where its script bundle is");
}

std::shared_ptr<uikit::UIViewController> AppFactoryDelegate::createRootViewController()
{
    return std::make_shared<uikit::UIViewController>();
}

void AppFactoryDelegate::setRootView(const std::shared_ptr<uikit::UIView>& rootView,
                                     uikit::UIViewController& controller)
{
    controller.setView(rootView);
}

std::shared_ptr<uikit::UIView> AppFactoryDelegate::createRootViewWithBridge(
    const Bridge&, const std::string&, const std::optional<foundation::Dictionary>&)
{
    // Only the ClassicRootView gets the system background colour here; the SurfaceRootView is
    // returned as made.
    if (newRendererEnabled())
        return std::make_shared<SurfaceRootView>();
    auto view = std::make_shared<ClassicRootView>();
    view->setBackgroundColor(uikit::UIColor::systemBackgroundColor());
    return view;
}

void AppFactoryDelegate::customizeRootView(uikit::UIView&) {}

} // namespace runtime
