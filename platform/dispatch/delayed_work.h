#pragma once
// Work that a queue runs once its deadline has passed. Internal to platform/dispatch.
//
// One timer, bound to the queue's executor, serves every delayed item of a queue:
// due items are handed to the queue in deadline order, equal deadlines in the order
// they were added. (A timer per item would not do: timers that expire together
// complete on different pool threads and reach the queue in any order.)
//
// add() may be called from any thread; mutex_ guards the items and the timer.
// A pending timer wait keeps this object alive.

#include "platform/dispatch/queue.h"

#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dispatch::detail {

class DelayedWork : public std::enable_shared_from_this<DelayedWork> {
public:
    using Clock = std::chrono::steady_clock;

    explicit DelayedWork(asio::any_io_executor queue);

    void add(Clock::time_point deadline, Work work);

private:
    // Deadline, then the order of arrival.
    using Key = std::pair<Clock::time_point, std::uint64_t>;

    void arm(Clock::time_point deadline);
    void fire(const asio::error_code& error);

    const asio::any_io_executor queue_;
    std::mutex mutex_;
    asio::steady_timer timer_;
    std::map<Key, Work> items_;
    std::uint64_t nextSequence_ = 0;
    std::optional<Clock::time_point> armedFor_;
};

} // namespace dispatch::detail
