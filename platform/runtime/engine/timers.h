#pragma once
// The script's timers: setTimeout, setInterval and their clear functions, run on
// the script thread's loop. Timers due at the same moment fire in the order they
// were set; a timer set while others fire waits for the next turn of the loop.
//
// Threading: script thread only, owned by the ScriptContext.

#include "platform/runtime/engine/js_util.h"

#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace runtime {

class ScriptContext;

class TimerQueue {
public:
    using Clock = std::chrono::steady_clock;

    TimerQueue(ScriptContext& script, asio::io_context& io);

    // Defines setTimeout, clearTimeout, setInterval and clearInterval on the global
    // object. A delay whose conversion to a number throws (a Symbol, a throwing
    // valueOf) sets no timer: the setter throws what the conversion threw.
    void install();

    // Returns the timer's id (above zero). `repeat` makes it an interval.
    std::uint32_t add(ProtectedValue callback, std::vector<ProtectedValue> arguments, Clock::duration delay,
                      bool repeat);
    // Unknown or finished ids are ignored.
    void clear(std::uint32_t id);
    std::size_t size() const { return timers_.size(); }

private:
    struct Timer {
        ProtectedValue callback;
        std::vector<ProtectedValue> arguments;
        Clock::duration interval;
        bool repeat;
        std::pair<Clock::time_point, std::uint64_t> slot; // key in schedule_
    };

    void schedule(std::uint32_t id, Timer& timer, Clock::time_point deadline);
    void arm();
    void fireDue();
    void fire(std::uint32_t id);

    ScriptContext& script_;
    asio::steady_timer wake_;
    // A wait that completed just before the queue was destroyed still runs its
    // handler; the handler checks this first.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    std::unordered_map<std::uint32_t, Timer> timers_;
    // (deadline, order of setting) -> id; equal deadlines keep their order.
    std::map<std::pair<Clock::time_point, std::uint64_t>, std::uint32_t> schedule_;
    std::uint32_t nextId_ = 1;
    std::uint64_t nextOrder_ = 0;
};

} // namespace runtime
