#pragma once
// A script function handed to native code, e.g. as a method argument. Calling it
// from any thread queues a call on the script thread with the given arguments;
// an exception it throws is reported and the script runs on. It may be called
// any number of times. When the last copy is gone the script function is
// released.
//
// Threading: copies may be called and destroyed on any thread. The runtime makes
// them on the script thread (script_callback_holder.h).

#include "platform/foundation/value.h"

#include <memory>

namespace runtime {

class ScriptCallback {
public:
    // The script side, which only the runtime makes.
    class Holder;

    // An empty callback, as a place to convert into; calling it does nothing.
    ScriptCallback() = default;

    // Answers false when the call was dropped: the callback is empty or the runtime is gone.
    bool operator()(foundation::Array arguments = {}) const;

private:
    explicit ScriptCallback(std::shared_ptr<const Holder> holder) : holder_(std::move(holder)) {}
    std::shared_ptr<const Holder> holder_;
};

} // namespace runtime
