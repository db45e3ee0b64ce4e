#pragma once
// The base of the object the application factory asks on the application's
// behalf: which runtime mode runs, where the script bundle lies, and how the
// root view is made and hosted. The application derives from it and must supply
// bundleURL() and sourceURLForBridge(); everything else has a working default.
//
// Mode switches: the base answers all three from one boolean entry of the main
// bundle's Info.plist, kRuntimeBridgelessKey, read once per delegate:
//   true or absent   bridgeless mode, new renderer, direct-binding modules
//   false            classic mode, classic renderer, no direct-binding modules
// Any other kind of value counts as absent, with a warning on the system log.
//
// The factory holds its delegate weakly; whoever creates it keeps it alive. The
// delegate keeps its dependency provider strongly.
//
// Threading: main thread only, except the mode switches, bundleURL() and
// sourceURLForBridge(), which may be called from any thread (an override must
// only read immutable state there).

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/runtime/app/app_dependency_provider.h"
#include "platform/runtime/app/bridge.h"
#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace runtime {

// The Info.plist entry that selects the runtime's mode.
inline constexpr const char* kRuntimeBridgelessKey = "RuntimeBridgelessEnabled";

struct RuntimeMode {
    bool bridgeless = true;
    bool newRenderer = true;
    bool directBindingModules = true;
};

// The mode an info dictionary selects, as described above.
RuntimeMode runtimeModeFromInfoDictionary(const foundation::Dictionary& info);

class AppFactoryDelegate {
public:
    AppFactoryDelegate() = default;
    virtual ~AppFactoryDelegate() = default;
    AppFactoryDelegate(const AppFactoryDelegate&) = delete;
    AppFactoryDelegate& operator=(const AppFactoryDelegate&) = delete;

    void setDependencyProvider(std::shared_ptr<const AppDependencyProvider> provider);
    const std::shared_ptr<const AppDependencyProvider>& dependencyProvider() const { return dependencyProvider_; }

    virtual bool bridgelessEnabled() const;
    virtual bool newRendererEnabled() const;
    virtual bool directBindingModulesEnabled() const;

    // The script bundle's location; none when there is no bundle. The base
    // throws std::logic_error: the application must say where its script is.
    virtual std::optional<foundation::URL> bundleURL() const;
    // The same, asked by the classic runtime. The base throws std::logic_error.
    virtual std::optional<foundation::URL> sourceURLForBridge(const Bridge& bridge) const;

    // A plain view controller, into which setRootView() puts the root view.
    virtual std::shared_ptr<uikit::UIViewController> createRootViewController();
    virtual void setRootView(const std::shared_ptr<uikit::UIView>& rootView, uikit::UIViewController& controller);
    // Classic mode's root view for `moduleName`: a ClassicRootView, or a
    // SurfaceRootView when the new renderer is on, either with the system
    // background colour. `initProps` is passed as the factory got it.
    virtual std::shared_ptr<uikit::UIView> createRootViewWithBridge(
        const Bridge& bridge, const std::string& moduleName, const std::optional<foundation::Dictionary>& initProps);
    // Last touches on the root view, in either mode; the base does nothing.
    virtual void customizeRootView(uikit::UIView& rootView);

private:
    const RuntimeMode& mode() const;

    std::shared_ptr<const AppDependencyProvider> dependencyProvider_;
    mutable std::once_flag modeRead_;
    mutable RuntimeMode mode_;
};

} // namespace runtime
