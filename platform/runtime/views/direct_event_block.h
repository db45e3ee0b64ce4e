#pragma once
// The direct-event callback of a view property: the runtime makes one for each
// function the script gives an event property (declared "RCTDirectEventBlock"),
// and the view calls it with the event's body. The script's handler of that
// property on that component receives {nativeEvent: body}, on the script thread;
// the handler current when the event arrives, so a later updateView with a new
// function redirects events already sent. An empty callback stands for an
// absent property.
//
// Threading: copies may be called and destroyed on any thread.

#include "platform/foundation/value.h"
#include "platform/runtime/engine/script_gate.h"

#include <cstdint>
#include <memory>
#include <string>

namespace runtime {

class ProtectedValue;

class DirectEventBlock {
public:
    DirectEventBlock() = default;
    // Runtime only, on the script thread: `dispatcher` is the script function
    // (tag, propertyName, body) that finds the handler. It lives on the script
    // thread; the callback only refers to it, and drops events once it is gone.
    DirectEventBlock(std::shared_ptr<ScriptGate> gate, std::weak_ptr<const ProtectedValue> dispatcher,
                     std::int64_t tag, std::string propertyName);

    explicit operator bool() const { return target_ != nullptr; }

    // False when the callback is empty or the runtime is gone; the event is dropped.
    bool operator()(foundation::Dictionary body) const;

private:
    struct Target {
        std::shared_ptr<ScriptGate> gate;
        std::weak_ptr<const ProtectedValue> dispatcher;
        std::int64_t tag;
        std::string propertyName;
    };
    std::shared_ptr<const Target> target_;
};

} // namespace runtime
