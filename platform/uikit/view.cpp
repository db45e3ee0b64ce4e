#include "platform/uikit/view.h"

#include "platform/dispatch/queue.h"
#include "platform/foundation/system_log.h"
#include "platform/uikit/window.h"

#include <algorithm>
#include <cassert>

namespace uikit {

std::shared_ptr<UIWindow> UIView::window() const
{
    assert(dispatch::isMainThread());
    auto top = std::const_pointer_cast<UIResponder>(shared_from_this());
    for (std::shared_ptr<UIView> up = superview(); up; up = up->superview())
        top = up;
    return std::dynamic_pointer_cast<UIWindow>(top);
}

void UIView::addSubview(const std::shared_ptr<UIView>& view)
{
    assert(dispatch::isMainThread());
    if (!view) {
        foundation::systemLog("UIView: addSubview without a view; ignored");
        return;
    }
    if (isDescendantOfView(*view)) {
        foundation::systemLog("UIView: cannot add a view to itself or to one of its own subviews; ignored");
        return;
    }
    // `view` may be an element of the subviews we are about to change.
    std::shared_ptr<UIView> moving = view;
    moving->detachFromSuperview();
    subviews_.push_back(moving);
    moving->superview_ = std::static_pointer_cast<UIView>(shared_from_this());
    moving->didMoveToSuperview();
}

void UIView::removeFromSuperview()
{
    assert(dispatch::isMainThread());
    if (superview_.expired())
        return;
    // The superview may hold the last reference to us.
    std::shared_ptr<UIResponder> keepAlive = shared_from_this();
    detachFromSuperview();
    didMoveToSuperview();
}

void UIView::detachFromSuperview()
{
    std::shared_ptr<UIView> superview = superview_.lock();
    superview_.reset();
    if (!superview)
        return;
    std::erase_if(superview->subviews_, [this](const std::shared_ptr<UIView>& view) { return view.get() == this; });
}

bool UIView::isDescendantOfView(const UIView& view) const
{
    if (this == &view)
        return true;
    for (std::shared_ptr<UIView> up = superview(); up; up = up->superview()) {
        if (up.get() == &view)
            return true;
    }
    return false;
}

} // namespace uikit
