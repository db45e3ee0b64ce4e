#pragma once
// A window: the view at the top of a hierarchy, showing its root view
// controller's view. Windows start hidden; makeKeyAndVisible() shows one and
// makes it the application's key window, which the device log records
// ("window.makeKeyAndVisible" with the frame and the root controller's class).
//
// Threading: main thread only.

#include "platform/uikit/view.h"
#include "platform/uikit/view_controller.h"

#include <memory>

namespace uikit {

class UIWindow : public UIView {
public:
    UIWindow() : UIWindow(CGRect{}) {}
    explicit UIWindow(CGRect frame);

    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
    // Replaces the root controller; a visible window shows the new controller's
    // view at once, filling the window, in place of the old one's.
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    void makeKeyAndVisible();
    bool isKeyWindow() const;

private:
    void showRootView();

    std::shared_ptr<UIViewController> rootViewController_;
};

} // namespace uikit
