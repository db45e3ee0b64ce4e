#include "platform/runtime/views/direct_event_block.h"

#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/engine/value_conversion.h"

namespace runtime {

DirectEventBlock::DirectEventBlock(std::shared_ptr<ScriptGate> gate, std::weak_ptr<const ProtectedValue> dispatcher,
                                   std::int64_t tag, std::string propertyName)
    : target_(std::make_shared<const Target>(
          Target{std::move(gate), std::move(dispatcher), tag, std::move(propertyName)}))
{
}

bool DirectEventBlock::operator()(foundation::Dictionary body) const
{
    if (!target_)
        return false;
    return target_->gate->post([target = target_, body = std::move(body)](ScriptContext& script) {
        // Locked on the script thread, where its owner lets it go.
        std::shared_ptr<const ProtectedValue> dispatcher = target->dispatcher.lock();
        if (!dispatcher || !dispatcher->object())
            return;
        JSContextRef ctx = script.context();
        // Kept on the stack, where the engine finds them while the next one is made.
        JSValueRef arguments[3];
        arguments[0] = JSValueMakeNumber(ctx, static_cast<double>(target->tag));
        arguments[1] = makeString(ctx, target->propertyName);
        arguments[2] = toScriptObject(ctx, body);
        script.call(dispatcher->object(), nullptr, arguments);
    });
}

} // namespace runtime
