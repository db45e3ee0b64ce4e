#pragma once
// A display link: calls its target once per refresh of the main screen, as the
// phone's display does, from the moment it is added to the main run loop until
// it is invalidated.
//
// The refresh rate is the device profile's "screenRefreshRate" (frames per
// second), read when the link is added. Frames keep to a fixed schedule from
// that moment (frame k falls k refreshes later, without drift); a frame the main
// thread was too busy for is skipped, never made up for, so the target is never
// called more often than the display refreshes.
//
// Threading: main thread only: create, add, invalidate and destroy it there; the
// target runs there, on the main run loop's timers. The target must not throw
// (see dispatch::Queue).

#include <functional>
#include <memory>

namespace quartzcore {

class CADisplayLink {
public:
    // The target and its selector: called with the link whose frame it is.
    using Target = std::function<void(CADisplayLink& link)>;

    // `target` must be callable (std::invalid_argument otherwise).
    explicit CADisplayLink(Target target);
    // Destroying the link invalidates it.
    ~CADisplayLink();
    CADisplayLink(const CADisplayLink&) = delete;
    CADisplayLink& operator=(const CADisplayLink&) = delete;

    // addToRunLoop:forMode: with the main run loop and its common modes: the
    // first frame comes one refresh from now. Adding again, or after
    // invalidate(), does nothing.
    void addToMainRunLoop();
    // Stops the frames for good, at once: the target is not called again, not
    // even for a frame already due. Also from inside the target.
    void invalidate();

private:
    class Frames;
    std::shared_ptr<Frames> frames_;
};

} // namespace quartzcore
