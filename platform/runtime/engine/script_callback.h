#pragma once
// A script function handed to native code, e.g. as a method argument. Calling it
// from any thread queues a call on the script thread with the given arguments;
// an exception it throws is reported and the script runs on. It may be called
// any number of times. When the last copy is gone the script function is
// released.
//
// Threading: copies may be called and destroyed on any thread; make() on the
// script thread.

#include "platform/foundation/value.h"
#include "platform/runtime/engine/script_context.h"

#include <memory>

namespace runtime {

class ScriptCallback {
public:
    // Script thread: holds `function` until the last copy is gone.
    static ScriptCallback make(ScriptContext& script, JSObjectRef function);

    // An empty callback, as a place to convert into; calling it does nothing.
    ScriptCallback() = default;

    // Answers false when the call was dropped: the callback is empty or the runtime is gone.
    bool operator()(foundation::Array arguments = {}) const;

private:
    class Holder;
    explicit ScriptCallback(std::shared_ptr<const Holder> holder) : holder_(std::move(holder)) {}
    std::shared_ptr<const Holder> holder_;
};

} // namespace runtime
