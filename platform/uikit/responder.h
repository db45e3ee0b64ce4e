#pragma once
// The base of the objects that take part in the application's event handling:
// the application, its delegate, views and view controllers.
//
// Responders are owned by shared_ptr (views in a hierarchy, controllers,
// windows have several owners); shared_from_this() finds the owner.
//
// Threading: main thread only, like everything of UIKit.

#include "platform/uikit/user_activity.h"

#include <memory>

namespace uikit {

class UIResponder : public std::enable_shared_from_this<UIResponder> {
public:
    virtual ~UIResponder() = default;

    // Called for each object a user activity's restoration handler receives,
    // to pick up the activity's state. Does nothing by default.
    virtual void restoreUserActivityState(const NSUserActivity&) {}

protected:
    UIResponder() = default;
    UIResponder(const UIResponder&) = delete;
    UIResponder& operator=(const UIResponder&) = delete;
};

} // namespace uikit
