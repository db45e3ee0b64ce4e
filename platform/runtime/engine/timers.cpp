#include "platform/runtime/engine/timers.h"

#include "platform/runtime/engine/script_context.h"

#include <cmath>
#include <optional>

namespace runtime {

namespace {

// Longest delay accepted; longer ones are clamped to it rather than wrapped.
constexpr double kMaxDelayMs = 2147483647.0;

// None, with *exception set, when converting the delay to a number throws (a
// Symbol, a valueOf that throws).
std::optional<TimerQueue::Clock::duration> delayFrom(JSContextRef ctx, std::span<const JSValueRef> arguments,
                                                     JSValueRef* exception)
{
    JSValueRef thrown = nullptr;
    double ms = arguments.size() > 1 ? JSValueToNumber(ctx, arguments[1], &thrown) : 0;
    if (thrown) {
        *exception = thrown;
        return std::nullopt;
    }
    if (!(ms > 0))
        ms = 0;
    ms = std::min(ms, kMaxDelayMs);
    return std::chrono::duration_cast<TimerQueue::Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

} // namespace

TimerQueue::TimerQueue(ScriptContext& script, asio::io_context& io) : script_(script), wake_(io) {}

void TimerQueue::install()
{
    auto setter = [this](bool repeat) {
        return [this, repeat](JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                              JSValueRef* exception) -> JSValueRef {
            if (arguments.empty() || !JSValueIsObject(ctx, arguments[0])
                || !JSObjectIsFunction(ctx, const_cast<JSObjectRef>(arguments[0]))) {
                *exception = makeError(ctx, "TypeError", repeat ? "setInterval: the callback must be a function"
                                                                : "setTimeout: the callback must be a function");
                return nullptr;
            }
            std::optional<Clock::duration> delay = delayFrom(ctx, arguments, exception);
            if (!delay)
                return nullptr;
            std::vector<ProtectedValue> extra;
            for (std::size_t i = 2; i < arguments.size(); ++i)
                extra.emplace_back(ctx, arguments[i]);
            std::uint32_t id = add(ProtectedValue(ctx, arguments[0]), std::move(extra), *delay, repeat);
            return JSValueMakeNumber(ctx, id);
        };
    };
    auto clearer = [this](JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                          JSValueRef*) -> JSValueRef {
        if (!arguments.empty() && JSValueIsNumber(ctx, arguments[0])) {
            double id = JSValueToNumber(ctx, arguments[0], nullptr);
            if (id >= 1 && id <= UINT32_MAX && std::trunc(id) == id)
                clear(static_cast<std::uint32_t>(id));
        }
        return JSValueMakeUndefined(ctx);
    };
    script_.setGlobal("setTimeout", script_.makeFunction("setTimeout", setter(false)));
    script_.setGlobal("setInterval", script_.makeFunction("setInterval", setter(true)));
    script_.setGlobal("clearTimeout", script_.makeFunction("clearTimeout", clearer));
    script_.setGlobal("clearInterval", script_.makeFunction("clearInterval", clearer));
}

std::uint32_t TimerQueue::add(ProtectedValue callback, std::vector<ProtectedValue> arguments,
                              Clock::duration delay, bool repeat)
{
    std::uint32_t id = nextId_++;
    if (nextId_ == 0)
        nextId_ = 1;
    Timer& timer = timers_[id];
    timer.callback = std::move(callback);
    timer.arguments = std::move(arguments);
    timer.interval = delay;
    timer.repeat = repeat;
    schedule(id, timer, Clock::now() + delay);
    arm();
    return id;
}

void TimerQueue::clear(std::uint32_t id)
{
    auto found = timers_.find(id);
    if (found == timers_.end())
        return;
    schedule_.erase(found->second.slot);
    timers_.erase(found);
    arm();
}

void TimerQueue::schedule(std::uint32_t id, Timer& timer, Clock::time_point deadline)
{
    timer.slot = {deadline, nextOrder_++};
    schedule_.emplace(timer.slot, id);
}

void TimerQueue::arm()
{
    if (schedule_.empty()) {
        wake_.expires_at(Clock::time_point::max()); // cancels the wait
        return;
    }
    Clock::time_point earliest = schedule_.begin()->first.first;
    if (wake_.expiry() == earliest)
        return; // already waiting for it
    wake_.expires_at(earliest); // cancels the previous wait
    wake_.async_wait([this, alive = std::weak_ptr<const bool>(alive_)](const std::error_code& error) {
        if (!error && !alive.expired())
            fireDue();
    });
}

void TimerQueue::fireDue()
{
    // Only the timers due now, in order; timers set by their callbacks wait for the next turn.
    Clock::time_point now = Clock::now();
    std::vector<std::uint32_t> due;
    for (auto it = schedule_.begin(); it != schedule_.end() && it->first.first <= now; ++it)
        due.push_back(it->second);
    for (std::uint32_t id : due)
        fire(id);
    // Force re-arming: the wait that brought us here has completed.
    wake_.expires_at(Clock::time_point::max());
    arm();
}

void TimerQueue::fire(std::uint32_t id)
{
    auto found = timers_.find(id);
    if (found == timers_.end())
        return; // cleared by an earlier callback of this turn
    Timer& timer = found->second;
    schedule_.erase(timer.slot);

    // The callback may clear its own timer: the call frame keeps the function and
    // its arguments alive from then on.
    auto* callback = const_cast<JSObjectRef>(timer.callback.get());
    std::vector<JSValueRef> arguments;
    for (const auto& argument : timer.arguments)
        arguments.push_back(argument.get());

    if (timer.repeat) {
        schedule(id, timer, Clock::now() + timer.interval);
        script_.call(callback, nullptr, arguments);
        return;
    }
    // A one-shot timer is gone before its callback runs; its handles stay until the call returns.
    Timer finished = std::move(timer);
    timers_.erase(found);
    script_.call(callback, nullptr, arguments);
}

} // namespace runtime
