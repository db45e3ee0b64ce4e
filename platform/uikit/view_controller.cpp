#include "platform/uikit/view_controller.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/system_log.h"
#include "platform/uikit/screen.h"

#include <cassert>
#include <vector>

namespace uikit {
namespace {

void runOnMainLater(UIViewController::Completion completion)
{
    if (completion)
        dispatch::Queue::main().async(std::move(completion));
}

} // namespace

std::shared_ptr<UIView> UIViewController::view()
{
    assert(dispatch::isMainThread());
    if (!view_) {
        loadView();
        if (!view_) // an override that made no view
            UIViewController::loadView();
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view)
{
    assert(dispatch::isMainThread());
    view_ = std::move(view);
}

void UIViewController::loadView()
{
    view_ = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
}

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             Completion completion)
{
    assert(dispatch::isMainThread());
    std::string presenter = foundation::classNameOf(*this);
    if (!controller) {
        foundation::systemLog("UIViewController: " + presenter + " was asked to present no controller; ignored");
        return;
    }
    std::string name = foundation::classNameOf(*controller);
    if (presented_) {
        foundation::systemLog("UIViewController: cannot present " + name + " on " + presenter +
                              ", which already presents " + foundation::classNameOf(*presented_));
        return;
    }
    if (!controller->presenting_.expired() || isPresentedBy(*controller)) {
        foundation::systemLog("UIViewController: " + name + " is already presented; cannot present it on " + presenter);
        return;
    }
    presented_ = controller;
    controller->presenting_ = std::static_pointer_cast<UIViewController>(shared_from_this());
    device::Device::current()->log().record("presentViewController",
                                            {{"class", name}, {"presenter", presenter}, {"animated", animated}});
    controller->viewDidAppear(animated);
    runOnMainLater(std::move(completion));
}

bool UIViewController::isPresentedBy(const UIViewController& controller) const
{
    if (this == &controller)
        return true;
    for (auto below = presenting_.lock(); below; below = below->presenting_.lock()) {
        if (below.get() == &controller)
            return true;
    }
    return false;
}

void UIViewController::dismissViewControllerAnimated(bool animated, Completion completion)
{
    assert(dispatch::isMainThread());
    std::shared_ptr<UIViewController> owner =
        presented_ ? std::static_pointer_cast<UIViewController>(shared_from_this()) : presenting_.lock();
    if (!owner)
        return;

    // Unlink top-down, so each log line names a controller still on screen.
    std::vector<std::shared_ptr<UIViewController>> chain;
    for (auto controller = owner->presented_; controller; controller = controller->presented_)
        chain.push_back(controller);
    std::shared_ptr<const device::Device> device = device::Device::current();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        std::shared_ptr<UIViewController> presenter = (*it)->presenting_.lock();
        device->log().record("dismissViewController", {{"class", foundation::classNameOf(**it)},
                                                       {"presenter", foundation::classNameOf(*presenter)},
                                                       {"animated", animated}});
        (*it)->presenting_.reset();
        presenter->presented_.reset();
    }
    runOnMainLater(std::move(completion));
}

} // namespace uikit
