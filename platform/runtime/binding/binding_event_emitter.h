#pragma once
// An event emitter of a direct-binding module, one per event property: the
// script subscribes listener functions (module.onEvent(fn)) and native code
// emits bodies from any thread. Each emit schedules one call per listener
// subscribed at that moment, on the script thread, with its own copy of the
// body; a listener removed before its call runs is not called.
//
// Threading: emit() and listenerCount() from any thread; addListener() and
// removeListener() on the script thread. The emitter may be destroyed on any
// thread; listeners it still holds are released on the script thread.

#include "platform/foundation/value.h"
#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/engine/script_gate.h"

#include <memory>
#include <mutex>
#include <vector>

namespace runtime {

class BindingEventEmitter {
public:
    using ListenerId = ScriptContext::HandleId;

    explicit BindingEventEmitter(std::shared_ptr<ScriptGate> gate);
    ~BindingEventEmitter();
    BindingEventEmitter(const BindingEventEmitter&) = delete;
    BindingEventEmitter& operator=(const BindingEventEmitter&) = delete;

    ListenerId addListener(ScriptContext& script, JSObjectRef listener);
    // Removing a listener twice changes nothing.
    void removeListener(ScriptContext& script, ListenerId id);

    // Dropped when nobody listens, or once the runtime is gone.
    void emit(const foundation::Value& body) const;
    std::size_t listenerCount() const;

private:
    std::shared_ptr<ScriptGate> gate_;
    mutable std::mutex mutex_;
    // Handles of the listener functions in the script context; ids are never reused.
    std::vector<ListenerId> listeners_;
};

} // namespace runtime
