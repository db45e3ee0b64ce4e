/*
 * A ScriptCallback shares one const Holder that names a retained script function by its handle id
 * in the ScriptContext. Calling it and destroying the holder each post work through the
 * ScriptGate, so the engine is only touched on the script thread. The function is looked up by id
 * only when the posted work runs, so a released id just skips the call.
 */
#include "platform/runtime/engine/script_callback.h"

#include "platform/runtime/engine/script_callback_holder.h"
#include "platform/runtime/engine/script_gate.h"
#include "platform/runtime/engine/value_conversion.h"

#include <vector>

namespace runtime {

ScriptCallback::Holder::Holder(std::shared_ptr<ScriptGate> gate, ScriptContext::HandleId function)
    : gate_(std::move(gate)), function_(function)
{
}

ScriptCallback::Holder::~Holder()
{
    // If the gate refuses the work, nothing is released here.
    gate_->post([function = function_](ScriptContext& script) { script.release(function); });
}

bool ScriptCallback::Holder::call(foundation::Array arguments) const
{
    // Answers post()'s result, which is false once the gate is closed.
    return gate_->post([function = function_, arguments = std::move(arguments)](ScriptContext& script) {
        JSValueRef target = script.retained(function);
        if (!target)
            return;
        JSContextRef ctx = script.context();
        // Held against collection while the rest are converted.
        std::vector<ProtectedValue> values;
        // Raw refs are copied out as each value is made, so moving the ProtectedValues when the
        // vector grows leaves them intact.
        std::vector<JSValueRef> refs;
        for (const auto& argument : arguments) {
            values.emplace_back(ctx, toScriptValue(ctx, argument));
            refs.push_back(values.back().get());
        }
        // The handle was retained from a JSObjectRef in make(), which makes the cast sound; call()
        // reports any exception.
        script.call(const_cast<JSObjectRef>(target), nullptr, refs);
    });
}

ScriptCallback ScriptCallback::Holder::make(ScriptContext& script, JSObjectRef function)
{
    return ScriptCallback(std::make_shared<const Holder>(script.gate(), script.retain(function)));
}

bool ScriptCallback::operator()(foundation::Array arguments) const
{
    // An empty callback answers false without posting anything.
    return holder_ && holder_->call(std::move(arguments));
}

} // namespace runtime
