#pragma once
// The application: one per process. It keeps its delegate (strongly), knows
// its state and key window, and opens URLs in other applications.
//
// State changes come from the system (the host's control channel) through
// setApplicationState, which posts the lifecycle notifications of
// application_notifications.h in UIKit's order: "will" notifications are posted
// before the state changes, "did" ones after, stepping through inactive
// between active and background:
//   active -> inactive -> background : WillResignActive, DidEnterBackground
//   background -> inactive -> active : WillEnterForeground, DidBecomeActive
// A change to the current state posts nothing.
//
// Opening a URL in another application succeeds exactly when canOpenURL
// answers true, which the device profile's "openableURLSchemes" decides; each
// attempt shows in the device log ("openURL" with the URL and whether it
// opened).
//
// Threading: main thread only. Completions run later on the main queue.

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/uikit/application_delegate.h"
#include "platform/uikit/responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace uikit {

class UIWindow;

enum class UIApplicationState { Active = 0, Inactive = 1, Background = 2 };

// "active", "inactive", "background".
const char* nameOf(UIApplicationState state);
std::optional<UIApplicationState> applicationStateNamed(std::string_view name);

class UIApplication : public UIResponder {
public:
    // The process's application: the one UIApplicationMain made, else a plain
    // UIApplication made on first use.
    static UIApplication& sharedApplication();

    // Public for the class registry (a principal class must be creatable by
    // name); everyone else uses sharedApplication().
    UIApplication() = default;

    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    // Inactive until launching has finished.
    UIApplicationState applicationState() const { return state_; }
    void setApplicationState(UIApplicationState state);

    std::shared_ptr<UIWindow> keyWindow() const { return keyWindow_.lock(); }

    using OpenURLCompletion = std::function<void(bool success)>;
    // `completion` (may be empty) receives whether the URL opened.
    void openURL(const foundation::URL& url, const foundation::Dictionary& options, OpenURLCompletion completion);
    // Whether an application on the device takes URLs of this URL's scheme.
    bool canOpenURL(const foundation::URL& url) const;

private:
    friend class UIWindow;
    friend int UIApplicationMain(int argc, char** argv, std::optional<std::string> principalClassName,
                                 std::string delegateClassName);

    // Makes `application` the process's application; false when there already is one.
    static bool install(std::shared_ptr<UIApplication> application);
    void setKeyWindow(const std::shared_ptr<UIWindow>& window) { keyWindow_ = window; }
    void post(const char* notification);

    std::shared_ptr<UIApplicationDelegate> delegate_;
    UIApplicationState state_ = UIApplicationState::Inactive;
    std::weak_ptr<UIWindow> keyWindow_;
};

} // namespace uikit
