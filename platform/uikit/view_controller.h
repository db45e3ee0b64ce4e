#pragma once
// A view controller: manages one view (made on first use by loadView) and may
// present another controller modally over itself.
//
// Ownership: a presenting controller holds the controller it presents; the
// presented one refers back to its presenter weakly. Controllers must be owned
// by a shared_ptr (make_shared). Each presentation and dismissal shows in the
// device log ("presentViewController", "dismissViewController", with the
// controllers' class names); the presented controller's viewDidAppear runs
// right after its presentation is logged, and completions run on the main
// queue afterwards, never inside the call.
//
// Threading: main thread only.

#include "platform/uikit/responder.h"
#include "platform/uikit/view.h"

#include <functional>
#include <memory>

namespace uikit {

class UIViewController : public UIResponder {
public:
    using Completion = std::function<void()>;

    UIViewController() = default;

    // The controller's view; loadView() then viewDidLoad() run on the first call.
    std::shared_ptr<UIView> view();
    void setView(std::shared_ptr<UIView> view);
    bool isViewLoaded() const { return view_ != nullptr; }

    // Presents `controller` over this one. Refused with a line on the system log,
    // leaving everything as it was and not calling `completion`, when `controller`
    // is null, this controller already presents one, or `controller` is already
    // presented, is this one or lies beneath it (a cycle).
    void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                               Completion completion);
    // Dismisses the controller this one presents, with every controller presented
    // above it; when this one presents none, asks its presenter to dismiss it.
    // With nothing to dismiss, nothing happens and `completion` is not called.
    void dismissViewControllerAnimated(bool animated, Completion completion);

    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }

protected:
    // Makes the view: by default a plain view covering the main screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // The controller has just been presented and is on screen.
    virtual void viewDidAppear(bool /*animated*/) {}

private:
    // Whether `controller` is this one or presents it, directly or further down.
    bool isPresentedBy(const UIViewController& controller) const;

    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
};

} // namespace uikit
