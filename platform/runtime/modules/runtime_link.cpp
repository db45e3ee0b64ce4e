/*
 * Forwards a module's requests to the runtime's ScriptGate. postToScript() hands the work over
 * unchanged, and emit() wraps an event into work that dispatches it to the script under this
 * module's name.
 */
#include "platform/runtime/modules/runtime_link.h"

#include "platform/runtime/engine/script_context.h"

namespace runtime {

RuntimeLink::RuntimeLink(std::string moduleName, std::shared_ptr<ScriptGate> gate, dispatch::Queue methodQueue,
                         dispatch::Queue viewQueue)
    : moduleName_(std::move(moduleName))
    , gate_(std::move(gate))
    , methodQueue_(std::move(methodQueue))
    , viewQueue_(std::move(viewQueue))
{
}

bool RuntimeLink::postToScript(ScriptGate::Work work) const
{
    return gate_->post(std::move(work));
}

bool RuntimeLink::emit(std::string eventName, foundation::Dictionary body) const
{
    // The module name is copied into the closure, so the queued work does not depend on this link
    // still existing when it runs.
    return gate_->post([module = moduleName_, eventName = std::move(eventName),
                        body = std::move(body)](ScriptContext& script) {
        script.dispatchEvent(module, eventName, body);
    });
}

} // namespace runtime
