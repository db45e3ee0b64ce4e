#pragma once
// The runtime's linking service: the application delegate hands it the URLs and
// user activities (universal links) the application receives, and it passes
// them to the script's "url" listeners as {url} (linking_channel.h).
//
// A URL or activity counts as handled exactly when a running script has at
// least one "url" listener at that moment; with no running runtime nothing is
// handled. A user activity is handled only when it is a web-browsing activity
// with a page URL, which is what the listeners receive. The restoration handler
// is neither called nor kept: the script restores what it needs from the URL.
//
// The static calls go to an implementation that tests of the application
// delegate may replace.
//
// Threading: main thread only.

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/uikit/application.h"
#include "platform/uikit/application_delegate.h"
#include "platform/uikit/user_activity.h"

#include <memory>

namespace runtime {

class LinkingManager {
public:
    class Implementation {
    public:
        virtual ~Implementation() = default;
        virtual bool openURL(uikit::UIApplication& application, const foundation::URL& url,
                             const foundation::Dictionary& options) = 0;
        virtual bool continueUserActivity(uikit::UIApplication& application, const uikit::NSUserActivity& activity,
                                          uikit::RestorationHandler restorationHandler) = 0;
    };

    static bool openURL(uikit::UIApplication& application, const foundation::URL& url,
                        const foundation::Dictionary& options);
    static bool continueUserActivity(uikit::UIApplication& application, const uikit::NSUserActivity& activity,
                                     uikit::RestorationHandler restorationHandler);

    // Routes the static calls to `implementation` (null: back to the runtime's
    // own); answers the one it replaces (null when that was the runtime's own).
    static std::shared_ptr<Implementation> setImplementationForTesting(std::shared_ptr<Implementation> implementation);
};

} // namespace runtime
