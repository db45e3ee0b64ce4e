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
// Threading: copies may be called and destroyed on any thread, concurrently.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <memory>
#include <optional>
#include <string>

namespace runtime {

class ScriptContext;

namespace detail {
class PromiseSettlement;
}

class PromiseResolve {
public:
    // An empty callback: calling it only writes a log line.
    PromiseResolve() = default;
    void operator()(foundation::Value value) const;
    explicit operator bool() const { return settlement_ != nullptr; }

private:
    friend struct PromiseCallbacks;
    explicit PromiseResolve(std::shared_ptr<detail::PromiseSettlement> settlement)
        : settlement_(std::move(settlement)) {}
    std::shared_ptr<detail::PromiseSettlement> settlement_;
};

class PromiseReject {
public:
    PromiseReject() = default;
    void operator()(std::string code, std::string message,
                    std::optional<foundation::Error> error = std::nullopt) const;
    explicit operator bool() const { return settlement_ != nullptr; }

private:
    friend struct PromiseCallbacks;
    explicit PromiseReject(std::shared_ptr<detail::PromiseSettlement> settlement)
        : settlement_(std::move(settlement)) {}
    std::shared_ptr<detail::PromiseSettlement> settlement_;
};

struct PromiseCallbacks {
    PromiseResolve resolve;
    PromiseReject reject;

    // The script's promise with its callbacks; defined where the runtime uses it
    // (new_promise.h), as it holds an engine value.
    struct NewPromise;
    // Script thread: a new promise and its callbacks. `callName` ("Module.method")
    // names the call in log lines.
    static NewPromise make(ScriptContext& script, std::shared_ptr<const std::string> callName);
};

} // namespace runtime
