#include "platform/dispatch/delayed_work.h"

#include <asio/error.hpp>
#include <asio/post.hpp>

namespace dispatch::detail {

DelayedWork::DelayedWork(asio::any_io_executor queue)
    : queue_(queue)
    , timer_(queue)
{
}

void DelayedWork::add(Clock::time_point deadline, Work work)
{
    std::lock_guard lock(mutex_);
    items_.emplace(Key{deadline, nextSequence_++}, std::move(work));
    if (!armedFor_ || deadline < *armedFor_) {
        arm(deadline);
    }
}

// mutex_ held. Re-arming cancels the wait pending for a later deadline.
void DelayedWork::arm(Clock::time_point deadline)
{
    armedFor_ = deadline;
    timer_.expires_at(deadline);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& error) { self->fire(error); });
}

void DelayedWork::fire(const asio::error_code& error)
{
    if (error == asio::error::operation_aborted) {
        return; // superseded by a wait for an earlier deadline
    }
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    // Posting under the lock keeps the items in order on the queue.
    while (!items_.empty() && items_.begin()->first.first <= now) {
        asio::post(queue_, std::move(items_.begin()->second));
        items_.erase(items_.begin());
    }
    armedFor_.reset();
    if (!items_.empty()) {
        arm(items_.begin()->first.first);
    }
}

} // namespace dispatch::detail
