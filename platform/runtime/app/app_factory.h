#pragma once
// The application factory: starts the UI runtime for a module in a window, on
// behalf of its delegate, and starts it again on the reload command.
//
//   auto delegate = std::make_shared<ReactNativeDelegate>();   // kept by the caller
//   runtime::AppFactory factory(delegate);                     // reads the mode switches
//   delegate->setDependencyProvider(std::make_shared<runtime::AppDependencyProvider>());
//   factory.startWithModuleName("Parvoxen", window, launchOptions);
//
// The factory holds its delegate weakly and asks it for the mode switches while
// it is created. Starting:
//  1. Records "runtime.start" in the device log (module name, mode, root tag,
//     the launch options' keys or null when there were none, the initial URL).
//  2. Asks the delegate for the bundle URL: bundleURL(), or in classic mode
//     sourceURLForBridge(). None is a fatal error naming where it was asked.
//  3. Starts a Runtime on it with the dependency provider's modules and the
//     script's Linking object (the launch options' UIApplicationLaunchOptionsURLKey
//     is Linking.getInitialURL()).
//  4. Makes the root view: bridgeless, a SurfaceRootView; classic, the
//     delegate's createRootViewWithBridge(); then customizeRootView(); records
//     "runtime.rootView". Puts it into createRootViewController() with
//     setRootView(), makes that the window's root view controller and the
//     window key and visible.
//  5. Runs the application: run({rootTag, initialProps}) with a fresh root tag
//     (1, 11, 21, ... in the process); once that run is done, a ClassicRootView
//     learns that its content appeared.
// A fatal error goes to standard error and then to the options' handler (the
// program's ends the process with status 1); the factory is then left unstarted.
//
// The root view is registered with each runtime's UI manager under the root tag,
// before the application runs.
//
// Reload (reload.h): records "runtime.reload" with the reason, ends the running
// runtime (script context, views and every module instance), takes the views
// the script made out of the root view, and starts a new runtime on the same
// bundle URL, running the same module with the same root tag and initial
// properties into the same root view. The launch URL stays the initial URL.
//
// Threading: main thread only; the factory must be destroyed there too.

#include "platform/foundation/notification_center.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/runtime/app/app_factory_delegate.h"
#include "platform/runtime/app/bridge.h"
#include "platform/runtime/app/linking_channel.h"
#include "platform/runtime/app/root_view_factory.h"
#include "platform/runtime/runtime.h"
#include "platform/uikit/view.h"
#include "platform/uikit/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace runtime {

struct AppFactoryOptions {
    // Gets the report of a fatal error: the script's, on the script thread; the
    // start's (no delegate, window, bundle URL or root view), on the main thread.
    FatalErrorHandler onFatalError = exitOnFatalError;
    // Script globals of the embedder's own, installed after the runtime's.
    std::function<void(ScriptContext&)> installGlobals;
};

class AppFactory {
public:
    explicit AppFactory(const std::shared_ptr<AppFactoryDelegate>& delegate, AppFactoryOptions options = {});
    ~AppFactory();
    AppFactory(const AppFactory&) = delete;
    AppFactory& operator=(const AppFactory&) = delete;

    // Null once the delegate is gone.
    std::shared_ptr<AppFactoryDelegate> delegate() const { return delegate_.lock(); }
    // The switches the delegate answered when the factory was created.
    const RuntimeMode& mode() const { return mode_; }

    // Starts once; later calls are logged and ignored. Launch options stay
    // absent when there were none.
    void startWithModuleName(const std::string& moduleName, const std::shared_ptr<uikit::UIWindow>& window,
                             const std::optional<foundation::Dictionary>& launchOptions);
    void startWithModuleName(const std::string& moduleName, const std::shared_ptr<uikit::UIWindow>& window,
                             const std::optional<foundation::Dictionary>& initialProperties,
                             const std::optional<foundation::Dictionary>& launchOptions);

    // The running runtime, the root view and its tag; null (0) before a
    // successful start.
    Runtime* runtime() const { return runtime_.get(); }
    const std::shared_ptr<uikit::UIView>& rootView() const { return rootView_; }
    std::int64_t rootTag() const { return rootTag_; }

private:
    // What a start fixed, for every run of the application.
    struct Launch {
        std::string moduleName;
        std::optional<foundation::Dictionary> initialProperties;
        std::optional<std::string> initialURL;
        foundation::URL bundleURL;
    };

    void startRuntime();
    void runApplication();
    void reload(const std::string& reason);
    // Takes the ended script's views out of the root view.
    void removeScriptViews();
    void fatal(const std::string& what) const;

    std::weak_ptr<AppFactoryDelegate> delegate_;
    AppFactoryOptions options_;
    RuntimeMode mode_;
    RootViewFactory rootViewFactory_;
    Bridge bridge_;
    // The provider the runtimes take their modules from, kept from the start.
    std::shared_ptr<const AppDependencyProvider> dependencies_;
    std::optional<Launch> launch_;
    std::shared_ptr<uikit::UIView> rootView_;
    std::int64_t rootTag_ = 0;
    // What the root view held before the script ran (a loading view, say); a
    // reload keeps these and removes the rest, which the ended script made.
    std::vector<std::weak_ptr<uikit::UIView>> rootViewOwnSubviews_;
    // Declared after what the script may reach, so that the runtime ends first.
    std::shared_ptr<LinkingChannel> linking_;
    std::optional<LinkingChannel::Registration> linkingRegistration_;
    std::unique_ptr<Runtime> runtime_;
    bool reloading_ = false;
    foundation::Observation reloadObservation_;
};

} // namespace runtime
