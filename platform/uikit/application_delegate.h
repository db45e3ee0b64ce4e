#pragma once
// What the application asks of its delegate. Every operation has UIKit's
// default behaviour, so a delegate replaces only what it handles: no window,
// launching goes on, URLs and user activities are not handled.
//
// Threading: the application calls its delegate on the main thread only.

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/uikit/responder.h"
#include "platform/uikit/user_activity.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace uikit {

class UIApplication;
class UIWindow;

// Launch options: the URL the application was launched to open, as text.
inline constexpr const char* UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
// Open-URL options: the bundle identifier of the application that asked.
inline constexpr const char* UIApplicationOpenURLOptionsSourceApplicationKey =
    "UIApplicationOpenURLOptionsSourceApplicationKey";

// Takes the objects that restore the activity's state, or none. It may be
// called after continueUserActivity returned, on the main thread.
using RestorationHandler = std::function<void(std::optional<std::vector<std::shared_ptr<UIResponder>>>)>;

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;

    virtual std::shared_ptr<UIWindow> window() const { return nullptr; }
    virtual void setWindow(std::shared_ptr<UIWindow>) {}

    // `launchOptions` is absent, not empty, when there were none.
    virtual bool didFinishLaunching(UIApplication&, const std::optional<foundation::Dictionary>& /*launchOptions*/)
    {
        return true;
    }
    // Answers whether the URL was handled.
    virtual bool openURL(UIApplication&, const foundation::URL&, const foundation::Dictionary& /*options*/)
    {
        return false;
    }
    // Answers whether the activity was handled.
    virtual bool continueUserActivity(UIApplication&, const NSUserActivity&, RestorationHandler) { return false; }
};

} // namespace uikit
