#pragma once
// The application delegate: builds what runs the UI runtime once launching has
// finished, and hands incoming URLs and user activities (universal links) on.
//
// Threading: the platform calls every operation on the main thread; the
// delegate starts no thread and shares nothing with other threads.

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/runtime/app/app_factory.h"
#include "platform/uikit/application.h"
#include "platform/uikit/application_delegate.h"
#include "platform/uikit/responder.h"
#include "platform/uikit/user_activity.h"
#include "platform/uikit/window.h"

#include <memory>
#include <optional>

namespace parvoxen {

class ReactNativeDelegate;

class AppDelegate : public uikit::UIResponder, public uikit::UIApplicationDelegate {
public:
    AppDelegate();

    std::shared_ptr<uikit::UIWindow> window() const override { return window_; }
    void setWindow(std::shared_ptr<uikit::UIWindow> window) override { window_ = std::move(window); }

    bool didFinishLaunching(uikit::UIApplication& application,
                            const std::optional<foundation::Dictionary>& launchOptions) override;
    bool openURL(uikit::UIApplication& application, const foundation::URL& url,
                 const foundation::Dictionary& options) override;
    bool continueUserActivity(uikit::UIApplication& application, const uikit::NSUserActivity& userActivity,
                              uikit::RestorationHandler restorationHandler) override;

private:
    // Each is set once, during start-up, and kept for the life of the process.
    std::shared_ptr<uikit::UIWindow> window_;
    // Kept here because the factory holds its delegate only weakly.
    std::shared_ptr<ReactNativeDelegate> reactNativeDelegate_;
    std::unique_ptr<runtime::AppFactory> reactNativeFactory_;
};

} // namespace parvoxen
