/*
 * Starts a script runtime for one module in a window and restarts it on each reload notification.
 * startWithModuleName checks the delegate, window and bundle URL, then stores a Launch and builds
 * the runtime through startRuntime. It asks the delegate for a root view and a controller,
 * installs them and runs the module under a fresh root tag. A reload tears the runtime down,
 * removes the subviews the script added and repeats startRuntime and runApplication with the same
 * Launch and tag. The delegate is held weakly throughout.
 */
#include "platform/runtime/app/app_factory.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/system_log.h"
#include "platform/runtime/app/classic_root_view.h"
#include "platform/runtime/app/reload.h"
#include "platform/runtime/engine/script_output.h"
#include "platform/uikit/application_delegate.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace runtime {
namespace {

// The root tags of the runtime: 1, 11, 21, ... so that a tag tells its surface.
std::int64_t nextRootTag()
{
    static std::atomic<std::int64_t> next{1};
    // fetch_add returns the value before the addition, so the first tag is 1 and the next 11.
    return next.fetch_add(10);
}

RuntimeMode modeOf(const AppFactoryDelegate* delegate)
{
    if (!delegate)
        return {};
    return {delegate->bridgelessEnabled(), delegate->newRendererEnabled(), delegate->directBindingModulesEnabled()};
}

std::optional<std::string> initialURLOf(const std::optional<foundation::Dictionary>& launchOptions)
{
    if (!launchOptions)
        return std::nullopt;
    const foundation::Value* url = launchOptions->find(uikit::UIApplicationLaunchOptionsURLKey);
    if (!url)
        return std::nullopt;
    // Only a text counts as the initial URL; any other kind is logged and dropped, not converted.
    if (const std::string* text = url->asString())
        return *text;
    foundation::systemLog(std::string("AppFactory: the launch option ") + uikit::UIApplicationLaunchOptionsURLKey +
                          " is " + foundation::kindName(url->kind()) + ", not a URL text; there is no initial URL");
    return std::nullopt;
}

foundation::Value launchOptionKeysOf(const std::optional<foundation::Dictionary>& launchOptions)
{
    // Logged as null when there are no options at all, and as an empty list when the options hold
    // no keys.
    if (!launchOptions)
        return nullptr;
    foundation::Array keys;
    for (const auto& [key, value] : *launchOptions)
        keys.push_back(key);
    return keys;
}

foundation::Value describe(const std::optional<uikit::UIColor>& color)
{
    if (!color)
        return nullptr;
    // A named system colour is logged by its name; any other colour by its four components.
    if (!color->systemName().empty())
        return color->systemName();
    return foundation::Dictionary{
        {"red", color->red()}, {"green", color->green()}, {"blue", color->blue()}, {"alpha", color->alpha()}};
}

} // namespace

AppFactory::AppFactory(const std::shared_ptr<AppFactoryDelegate>& delegate, AppFactoryOptions options)
    : delegate_(delegate)
    , options_(std::move(options))
    , mode_(modeOf(delegate.get()))
    , rootViewFactory_(
          mode_.bridgeless,
          [weak = delegate_](const Bridge& bridge, const std::string& moduleName,
                             const std::optional<foundation::Dictionary>& initialProperties) {
              // These closures hold the delegate weakly as well: without a delegate no view is
              // created, and customization answers false.
              auto delegate = weak.lock();
              return delegate ? delegate->createRootViewWithBridge(bridge, moduleName, initialProperties) : nullptr;
          },
          [weak = delegate_](uikit::UIView& view) {
              auto delegate = weak.lock();
              if (delegate)
                  delegate->customizeRootView(view);
              return delegate != nullptr;
          })
{
    assert(dispatch::isMainThread());
    reloadObservation_ = foundation::NotificationCenter::defaultCenter().addObserver(
        this, kRuntimeReloadNotification, [this](const foundation::Notification& notification) {
            const foundation::Value* reason = notification.userInfo.find("reason");
            // A reason that is missing or is not a text becomes an empty one.
            reload(reason && reason->asString() ? *reason->asString() : std::string());
        });
}

AppFactory::~AppFactory()
{
    assert(dispatch::isMainThread());
}

void AppFactory::startWithModuleName(const std::string& moduleName, const std::shared_ptr<uikit::UIWindow>& window,
                                     const std::optional<foundation::Dictionary>& launchOptions)
{
    startWithModuleName(moduleName, window, std::nullopt, launchOptions);
}

void AppFactory::startWithModuleName(const std::string& moduleName, const std::shared_ptr<uikit::UIWindow>& window,
                                     const std::optional<foundation::Dictionary>& initialProperties,
                                     const std::optional<foundation::Dictionary>& launchOptions)
{
    assert(dispatch::isMainThread());
    // A second start while a runtime exists is ignored, not restarted.
    if (runtime_) {
        foundation::systemLog("AppFactory: start of \"" + moduleName + "\" ignored, the runtime is running already");
        return;
    }
    std::optional<std::string> initialURL = initialURLOf(launchOptions);
    // The tag is taken and the start logged before any check, so a start that fails still uses up
    // a tag.
    std::int64_t rootTag = nextRootTag();
    device::Device::current()->log().record(
        "runtime.start", {{"moduleName", moduleName},
                          {"mode", mode_.bridgeless ? "bridgeless" : "classic"},
                          {"newRenderer", mode_.newRenderer},
                          {"directBindingModules", mode_.directBindingModules},
                          {"rootTag", rootTag},
                          {"launchOptionKeys", launchOptionKeysOf(launchOptions)},
                          {"initialURL", initialURL ? foundation::Value(*initialURL) : foundation::Value()}});

    std::shared_ptr<AppFactoryDelegate> delegate = delegate_.lock();
    if (!delegate) {
        fatal("no runtime delegate to start \"" + moduleName +
              "\": the factory holds its delegate weakly and nobody kept it alive");
        return;
    }
    if (!window) {
        fatal("no window to start \"" + moduleName + "\" in");
        return;
    }
    // Bridgeless mode asks the delegate's bundleURL(); classic mode asks sourceURLForBridge with
    // bridge_.
    std::optional<foundation::URL> bundleURL = mode_.bridgeless ? delegate->bundleURL()
                                                                : delegate->sourceURLForBridge(bridge_);
    if (!bundleURL) {
        fatal("no bundle URL: " + foundation::classNameOf(*delegate) +
              (mode_.bridgeless ? "::bundleURL()" : "::sourceURLForBridge()") +
              " found no script bundle in the application bundle " +
              foundation::Bundle::main().bundlePath().string());
        return;
    }
    dependencies_ = delegate->dependencyProvider();
    if (!dependencies_) {
        foundation::systemLog("AppFactory: the delegate has no dependency provider; using the program's modules");
        dependencies_ = std::make_shared<AppDependencyProvider>();
    }
    // launch_ must be set before startRuntime, which reads its initial URL and bundle URL; reloads
    // reuse it unchanged.
    launch_ = Launch{moduleName, initialProperties, std::move(initialURL), std::move(*bundleURL)};
    startRuntime();

    std::shared_ptr<uikit::UIView> view = rootViewFactory_.viewWithModuleName(moduleName, initialProperties, bridge_);
    std::shared_ptr<uikit::UIViewController> controller = view ? delegate->createRootViewController() : nullptr;
    if (!controller) {
        // Without a view or a controller, the runtime just started is torn down again, so a later
        // start is not ignored as already running.
        linkingRegistration_.reset();
        runtime_.reset();
        fatal(std::string("no root ") + (view ? "view controller" : "view") + " for \"" + moduleName + "\" from " +
              foundation::classNameOf(*delegate));
        return;
    }
    foundation::Value loadingView;
    if (auto classic = std::dynamic_pointer_cast<ClassicRootView>(view); classic && classic->loadingView())
        loadingView = foundation::classNameOf(*classic->loadingView());
    device::Device::current()->log().record(
        "runtime.rootView",
        {{"moduleName", moduleName},
         {"rootTag", rootTag},
         {"view", foundation::classNameOf(*view)},
         {"backgroundColor", describe(view->backgroundColor())},
         {"loadingView", loadingView}});

    delegate->setRootView(view, *controller);
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    rootView_ = std::move(view);
    rootTag_ = rootTag;
    // Recorded before the module runs, so these subviews count as the factory's own, and
    // removeScriptViews leaves them in place on reload.
    for (const auto& subview : rootView_->subviews())
        rootViewOwnSubviews_.push_back(subview);
    runApplication();
}

void AppFactory::startRuntime()
{
    // Each start makes a new linking channel seeded with the launch's initial URL, so a reloaded
    // runtime sees that same initial URL again.
    linking_ = std::make_shared<LinkingChannel>(launch_->initialURL);
    linkingRegistration_.emplace(linking_);
    RuntimeOptions options;
    options.onFatalError = options_.onFatalError;
    options.registry = &dependencies_->moduleRegistry();
    options.directBindingModules = mode_.directBindingModules;
    // The linking globals are installed first, then the embedder's hook runs if one was given.
    options.installGlobals = [linking = linking_, embedder = options_.installGlobals](ScriptContext& script) {
        LinkingChannel::install(linking, script);
        if (embedder)
            embedder(script);
    };
    runtime_ = std::make_unique<Runtime>(launch_->bundleURL, std::move(options));
    runtime_->start();
}

void AppFactory::runApplication()
{
    // The root view is registered with the runtime's UI manager before the module is run against
    // its tag.
    runtime_->uiManager().registerRootView(rootTag_, rootView_);
    runtime_->runApplication(launch_->moduleName, rootTag_,
                             launch_->initialProperties.value_or(foundation::Dictionary{}));
    auto classic = std::dynamic_pointer_cast<ClassicRootView>(rootView_);
    // Only a classic root view whose content has not yet appeared needs the signal below.
    if (!classic || classic->contentHasAppeared())
        return;
    // Queued behind the run on the script thread, so it comes once the run is done.
    runtime_->postToScript([view = std::weak_ptr<ClassicRootView>(classic)](ScriptContext&) {
        // The hop back to the main queue holds the view weakly, so a view gone by then gets no
        // call.
        dispatch::Queue::main().async([view] {
            if (auto classic = view.lock())
                classic->contentDidAppear();
        });
    });
}

void AppFactory::reload(const std::string& reason)
{
    assert(dispatch::isMainThread());
    if (!runtime_ || !rootView_) {
        foundation::systemLog("AppFactory: reload (" + reason + ") ignored, no application is running");
        return;
    }
    // A reload notification that arrives while the old runtime is still ending comes in here; this
    // flag turns that nested reload away.
    if (reloading_) {
        foundation::systemLog("AppFactory: reload (" + reason + ") ignored, a reload is under way");
        return;
    }
    reloading_ = true;
    device::Device::current()->log().record(
        "runtime.reload", {{"reason", reason}, {"moduleName", launch_->moduleName}, {"rootTag", rootTag_}});
    // The linking registration goes first; the runtime is destroyed before the script's views are
    // removed and a new one started under the same root tag.
    linkingRegistration_.reset();
    // Serves the main queue until the script thread has ended.
    runtime_->invalidate();
    runtime_.reset();
    removeScriptViews();
    startRuntime();
    runApplication();
    reloading_ = false;
}

void AppFactory::removeScriptViews()
{
    // Copied, since removing a subview changes the root view's own list while this loop walks it.
    std::vector<std::shared_ptr<uikit::UIView>> subviews = rootView_->subviews();
    for (const auto& subview : subviews) {
        // A subview counts as the factory's own only if it is the same object as one recorded at
        // start; entries whose view is gone match nothing.
        bool own = std::any_of(rootViewOwnSubviews_.begin(), rootViewOwnSubviews_.end(),
                               [&](const std::weak_ptr<uikit::UIView>& kept) { return kept.lock() == subview; });
        if (!own)
            subview->removeFromSuperview();
    }
}

void AppFactory::fatal(const std::string& what) const
{
    std::string report = "Fatal error: " + what;
    writeLine(OutputStream::Error, report);
    // Only reports the error; every caller returns right after calling it.
    if (options_.onFatalError)
        options_.onFatalError(report);
}

} // namespace runtime
