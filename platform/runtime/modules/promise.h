#pragma once
// The two callbacks that settle one script promise: PromiseResolve with a value,
// PromiseReject with a code, a message and an optional error. Between them they
// settle the promise exactly once, from any thread; the settlement reaches the
// script on the script thread. A second settlement is written to the system log
// and dropped.
//
// A rejection reaches the script as an Error whose message is the message text,
// with the members `code` (the code text) and, when an error is given, `domain`
// (text), `nativeCode` (the error's number) and `userInfo` (object).
//
// When every copy of both callbacks is gone and neither was called, the promise
// stays pending for ever, but the script-side handles are released so that the
// engine can collect it.
//
// The promise and its callbacks are made by the runtime (promise_slots.h).
//
// Threading: copies may be called and destroyed on any thread, concurrently.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <optional>
#include <string>
#include <utility>

namespace runtime {

namespace detail {

class PromiseSettlement;

// One share of a PromiseSettlement, which lives while any share does.
class SettlementRef {
public:
    SettlementRef() = default;
    explicit SettlementRef(PromiseSettlement* settlement) noexcept;
    SettlementRef(const SettlementRef& other) noexcept;
    SettlementRef(SettlementRef&& other) noexcept : settlement_(std::exchange(other.settlement_, nullptr)) {}
    SettlementRef& operator=(SettlementRef other) noexcept
    {
        std::swap(settlement_, other.settlement_);
        return *this;
    }
    ~SettlementRef();

    PromiseSettlement* get() const { return settlement_; }

private:
    PromiseSettlement* settlement_ = nullptr;
};

} // namespace detail

class PromiseResolve {
public:
    // An empty callback: calling it only writes a log line.
    PromiseResolve() = default;
    void operator()(foundation::Value value) const;
    explicit operator bool() const { return settlement_.get() != nullptr; }

private:
    friend class detail::PromiseSettlement;
    explicit PromiseResolve(detail::SettlementRef settlement) : settlement_(std::move(settlement)) {}
    detail::SettlementRef settlement_;
};

class PromiseReject {
public:
    PromiseReject() = default;
    void operator()(std::string code, std::string message,
                    std::optional<foundation::Error> error = std::nullopt) const;
    explicit operator bool() const { return settlement_.get() != nullptr; }

private:
    friend class detail::PromiseSettlement;
    explicit PromiseReject(detail::SettlementRef settlement) : settlement_(std::move(settlement)) {}
    detail::SettlementRef settlement_;
};

struct PromiseCallbacks {
    PromiseResolve resolve;
    PromiseReject reject;
};

} // namespace runtime
