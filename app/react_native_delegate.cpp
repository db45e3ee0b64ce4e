/*
 * Gives the runtime factory a root view and the script bundle's location. createRootViewWithBridge
 * dresses the base class's view with the launch screen only when it is a classic root view and a
 * LaunchScreen storyboard yields an initial controller; otherwise the view returns untouched.
 * sourceURLForBridge defers to bundleURL, which looks up main.jsbundle in the main bundle.
 */
#include "app/react_native_delegate.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/system_log.h"
#include "platform/runtime/app/classic_root_view.h"
#include "platform/uikit/color.h"
#include "platform/uikit/storyboard.h"

namespace parvoxen {

std::shared_ptr<uikit::UIView> ReactNativeDelegate::createRootViewWithBridge(
    const runtime::Bridge& bridge, const std::string& moduleName, const std::optional<foundation::Dictionary>& initProps)
{
    std::shared_ptr<uikit::UIView> rootView =
        runtime::AppFactoryDelegate::createRootViewWithBridge(bridge, moduleName, initProps);
    // Any other kind of root view is returned as the base class made it.
    auto* classicRootView = dynamic_cast<runtime::ClassicRootView*>(rootView.get());
    if (!classicRootView)
        return rootView;

    std::optional<uikit::UIStoryboard> launchScreen = uikit::UIStoryboard::storyboardWithName("LaunchScreen");
    // A missing storyboard and one without an initial controller both give nullptr, so the single
    // check below covers both.
    std::shared_ptr<uikit::UIViewController> launchController =
        launchScreen ? launchScreen->instantiateInitialViewController() : nullptr;
    if (!launchController)
        return rootView;

    classicRootView->setBackgroundColor(uikit::UIColor(1.0, 1.0, 1.0, 1.0));
    // Only the controller's view is kept.
    classicRootView->setLoadingView(launchController->view());
    classicRootView->setLoadingViewFadeDelay(0.5);
    classicRootView->setLoadingViewFadeDuration(0.5);
    return rootView;
}

std::optional<foundation::URL> ReactNativeDelegate::sourceURLForBridge(const runtime::Bridge&) const
{
    // Virtual, so that a subclass's bundle location applies here too.
    return bundleURL();
}

std::optional<foundation::URL> ReactNativeDelegate::bundleURL() const
{
    const foundation::Bundle& bundle = foundation::Bundle::main();
    std::optional<foundation::URL> url = bundle.urlForResource("main", "jsbundle");
    // A missing bundle is only logged with the path that was expected; the caller gets
    // std::nullopt.
    if (!url)
        foundation::systemLog("ReactNativeDelegate: the script bundle main.jsbundle is missing: no file " +
                              (bundle.bundlePath() / "main.jsbundle").string());
    return url;
}

} // namespace parvoxen
