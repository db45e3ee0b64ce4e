#include "platform/uikit/window.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/class_registry.h"
#include "platform/uikit/application.h"

#include <cassert>

namespace uikit {

UIWindow::UIWindow(CGRect frame) : UIView(frame)
{
    setHidden(true);
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller)
{
    assert(dispatch::isMainThread());
    if (rootViewController_ && rootViewController_->isViewLoaded()) {
        std::shared_ptr<UIView> oldView = rootViewController_->view();
        if (oldView->superview().get() == this)
            oldView->removeFromSuperview();
    }
    rootViewController_ = std::move(controller);
    if (!isHidden())
        showRootView();
}

void UIWindow::makeKeyAndVisible()
{
    assert(dispatch::isMainThread());
    setHidden(false);
    showRootView();
    UIApplication::sharedApplication().setKeyWindow(std::static_pointer_cast<UIWindow>(shared_from_this()));

    foundation::Dictionary fields{{"frame", dictionaryOf(frame())}};
    if (rootViewController_)
        fields.set("rootViewController", foundation::classNameOf(*rootViewController_));
    device::Device::current()->log().record("window.makeKeyAndVisible", fields);
}

bool UIWindow::isKeyWindow() const
{
    assert(dispatch::isMainThread());
    return UIApplication::sharedApplication().keyWindow().get() == this;
}

void UIWindow::showRootView()
{
    if (!rootViewController_)
        return;
    std::shared_ptr<UIView> view = rootViewController_->view();
    if (view->superview().get() == this)
        return;
    view->setFrame(bounds());
    addSubview(view);
}

} // namespace uikit
