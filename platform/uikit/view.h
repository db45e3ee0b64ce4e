#pragma once
// A rectangle on the screen and the root of a view hierarchy: a view holds its
// subviews strongly, in order (the last is in front), and refers to its
// superview weakly.
//
// Views must be owned by a shared_ptr (make_shared), because the hierarchy
// shares them; a view can be in one hierarchy at a time, and adding it to
// another takes it out of the first. The runtime derives its own views from
// this class; didMoveToSuperview() tells a subclass its place changed.
//
// Threading: main thread only.

#include "platform/uikit/color.h"
#include "platform/uikit/geometry.h"
#include "platform/uikit/responder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace uikit {

class UIWindow;

class UIView : public UIResponder {
public:
    UIView() = default;
    explicit UIView(CGRect frame) : frame_(frame) {}

    CGRect frame() const { return frame_; }
    void setFrame(CGRect frame) { frame_ = frame; }
    // The view's own coordinate space: its frame's size at the origin.
    CGRect bounds() const { return {{}, frame_.size}; }

    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    // The window at the top of the view's hierarchy, if there is one.
    std::shared_ptr<UIWindow> window() const;

    // Puts `view` in front of the other subviews, taking it out of its former
    // superview first (or moving it to the front, when it is already one of
    // ours). A null view, the view itself or one of its ancestors is refused
    // with a line on the system log: the hierarchy would become a cycle.
    void addSubview(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();

    const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color) { backgroundColor_ = std::move(color); }

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }
    // Whether layout turns the view's autoresizing mask into constraints. Nothing
    // lays views out here, so the flag is only kept, true by default as in UIKit.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates) { translatesAutoresizingMask_ = translates; }

    // Whether this view is `view` or lies somewhere beneath it.
    bool isDescendantOfView(const UIView& view) const;

protected:
    virtual void didMoveToSuperview() {}

private:
    // Takes the view out of its superview's subviews, without the hook.
    void detachFromSuperview();

    CGRect frame_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIView> superview_;
    std::optional<UIColor> backgroundColor_;
    bool hidden_ = false;
    double alpha_ = 1.0;
    std::int64_t tag_ = 0;
    bool translatesAutoresizingMask_ = true;
};

} // namespace uikit
