#include "platform/quartzcore/display_link.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"

#include <asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace quartzcore {

// The schedule of a link that was added. A pending wait keeps it alive, so an
// invalidated link's cancelled wait still finds it; link_ is null from then on.
class CADisplayLink::Frames : public std::enable_shared_from_this<Frames> {
public:
    using Clock = std::chrono::steady_clock;

    Frames(CADisplayLink& link, Target target)
        : link_(&link)
        , target_(std::move(target))
        , timer_(dispatch::Queue::main().executor())
    {
    }

    void start(double framesPerSecond)
    {
        if (started_ || !link_)
            return;
        started_ = true;
        framesPerSecond_ = framesPerSecond;
        start_ = Clock::now();
        arm(1);
    }

    void stop()
    {
        link_ = nullptr;
        timer_.cancel();
    }

private:
    // Each deadline is reckoned from the start, so rounding never accumulates.
    Clock::time_point deadline(std::uint64_t frame) const
    {
        return start_ + std::chrono::round<Clock::duration>(
                            std::chrono::duration<double>(static_cast<double>(frame) / framesPerSecond_));
    }

    void arm(std::uint64_t frame)
    {
        frame_ = frame;
        timer_.expires_at(deadline(frame));
        timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
            if (!error)
                self->fire();
        });
    }

    void fire()
    {
        if (!link_)
            return; // invalidated after this frame fell due
        // The next frame after now: frames missed while the main thread was busy are skipped.
        const std::chrono::duration<double> elapsed = Clock::now() - start_;
        const auto due = static_cast<std::uint64_t>(std::floor(elapsed.count() * framesPerSecond_));
        const std::uint64_t next = std::max(frame_, due) + 1;
        // The target may invalidate or destroy the link; this object and the
        // target outlive the call through the wait's reference.
        target_(*link_);
        if (link_)
            arm(next);
    }

    CADisplayLink* link_;
    const Target target_;
    asio::steady_timer timer_;
    bool started_ = false;
    double framesPerSecond_ = 0;
    Clock::time_point start_;
    std::uint64_t frame_ = 0; // the frame the timer waits for
};

CADisplayLink::CADisplayLink(Target target)
{
    if (!target)
        throw std::invalid_argument("CADisplayLink: the target must be callable");
    frames_ = std::make_shared<Frames>(*this, std::move(target));
}

CADisplayLink::~CADisplayLink()
{
    invalidate();
}

void CADisplayLink::addToMainRunLoop()
{
    frames_->start(device::Device::current()->profile().number("screenRefreshRate"));
}

void CADisplayLink::invalidate()
{
    frames_->stop();
}

} // namespace quartzcore
