/*
 * Keeps a mutex-guarded list of listener handles retained in the script context, and turns each
 * emit into one task posted through the gate that calls the snapshot's listeners in order.
 * removeListener releases the handle at once, so an already queued task finds it null and skips
 * it. The destructor hands any remaining handles to a final posted task that releases them.
 */
#include "platform/runtime/binding/binding_event_emitter.h"

#include "platform/runtime/engine/value_conversion.h"

#include <algorithm>

namespace runtime {

BindingEventEmitter::BindingEventEmitter(std::shared_ptr<ScriptGate> gate) : gate_(std::move(gate)) {}

BindingEventEmitter::~BindingEventEmitter()
{
    // With no listeners nothing needs the script thread, so no task is posted.
    if (listeners_.empty())
        return;
    // Once the gate is closed the context has released them, or will.
    gate_->post([listeners = std::move(listeners_)](ScriptContext& script) {
        for (ListenerId id : listeners)
            script.release(id);
    });
}

BindingEventEmitter::ListenerId BindingEventEmitter::addListener(ScriptContext& script, JSObjectRef listener)
{
    ListenerId id = script.retain(listener);
    std::lock_guard lock(mutex_);
    listeners_.push_back(id);
    return id;
}

void BindingEventEmitter::removeListener(ScriptContext& script, ListenerId id)
{
    {
        std::lock_guard lock(mutex_);
        auto found = std::find(listeners_.begin(), listeners_.end(), id);
        if (found == listeners_.end())
            return;
        listeners_.erase(found);
    }
    // A call already queued for it finds the handle released and skips it.
    script.release(id);
}

void BindingEventEmitter::emit(const foundation::Value& body) const
{
    std::vector<ListenerId> listeners;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the mutex is not held while posting.
        listeners = listeners_;
    }
    if (listeners.empty())
        return;
    gate_->post([listeners = std::move(listeners), body](ScriptContext& script) {
        JSContextRef ctx = script.context();
        for (ListenerId id : listeners) {
            JSValueRef listener = script.retained(id);
            if (!listener)
                continue;
            // Converted inside the loop, so each listener receives its own script value of the
            // body.
            JSValueRef argument = toScriptValue(ctx, body);
            script.call(const_cast<JSObjectRef>(listener), nullptr, std::span(&argument, 1));
        }
    });
}

std::size_t BindingEventEmitter::listenerCount() const
{
    std::lock_guard lock(mutex_);
    return listeners_.size();
}

} // namespace runtime
