#include "app/app_delegate.h"

#include "app/react_native_delegate.h"
#include "platform/foundation/class_registry.h"
#include "platform/runtime/app/app_dependency_provider.h"
#include "platform/runtime/app/linking_manager.h"
#include "platform/services/background_fetch_scheduler.h"
#include "platform/services/cloud_app_services.h"
#include "platform/services/sign_in_client.h"
#include "platform/uikit/screen.h"

namespace parvoxen {

PV_REGISTER_CLASS(AppDelegate);

AppDelegate::AppDelegate() = default;

bool AppDelegate::didFinishLaunching(uikit::UIApplication&, const std::optional<foundation::Dictionary>& launchOptions)
{
    auto delegate = std::make_shared<ReactNativeDelegate>();
    // The factory asks the delegate for its mode switches while it is made.
    auto factory = std::make_unique<runtime::AppFactory>(delegate);
    delegate->setDependencyProvider(std::make_shared<runtime::AppDependencyProvider>());
    reactNativeDelegate_ = std::move(delegate);
    reactNativeFactory_ = std::move(factory);

    window_ = std::make_shared<uikit::UIWindow>(uikit::UIScreen::mainScreen().bounds());
    // Launch options go on unchanged: absent stays absent, never an empty dictionary.
    reactNativeFactory_->startWithModuleName("Parvoxen", window_, launchOptions);

    services::CloudAppServices::configure();
    services::BackgroundFetchScheduler::sharedInstance().didFinishLaunching();
    return true;
}

bool AppDelegate::openURL(uikit::UIApplication& application, const foundation::URL& url,
                          const foundation::Dictionary& options)
{
    // Both are always asked, the runtime first.
    bool handledByRuntime = runtime::LinkingManager::openURL(application, url, options);
    bool handledBySignIn = services::SignInClient::sharedInstance().handleURL(url);
    return handledByRuntime || handledBySignIn;
}

bool AppDelegate::continueUserActivity(uikit::UIApplication& application, const uikit::NSUserActivity& userActivity,
                                       uikit::RestorationHandler restorationHandler)
{
    // The linking service may keep the handler and call it later; what it
    // restores goes to the platform's handler unchanged.
    return runtime::LinkingManager::continueUserActivity(
        application, userActivity,
        [platformHandler = std::move(restorationHandler)](
            std::optional<std::vector<std::shared_ptr<uikit::UIResponder>>> restorableObjects) {
            if (platformHandler)
                platformHandler(std::move(restorableObjects));
        });
}

} // namespace parvoxen
