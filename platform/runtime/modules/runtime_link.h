#pragma once
// What a module instance may ask of the runtime that created it: its name there,
// its method queue, a way to the script thread, the event channel and the
// runtime's view queue.
// The link outlives the runtime harmlessly: once the runtime is gone, posting
// and emitting answer false and do nothing.
//
// Threading: every member, any thread.

#include "platform/dispatch/queue.h"
#include "platform/foundation/value.h"
#include "platform/runtime/engine/script_gate.h"

#include <memory>
#include <string>

namespace runtime {

class RuntimeLink {
public:
    RuntimeLink(std::string moduleName, std::shared_ptr<ScriptGate> gate, dispatch::Queue methodQueue,
                dispatch::Queue viewQueue);

    const std::string& moduleName() const { return moduleName_; }
    // Where the module's asynchronous methods run.
    const dispatch::Queue& methodQueue() const { return methodQueue_; }
    const dispatch::Queue& viewQueue() const { return viewQueue_; }
    const std::shared_ptr<ScriptGate>& gate() const { return gate_; }

    // Runs `work` on the script thread with the engine.
    bool postToScript(ScriptGate::Work work) const;
    // Hands an event of this module to the script's listeners, on the script thread.
    bool emit(std::string eventName, foundation::Dictionary body) const;

private:
    std::string moduleName_;
    std::shared_ptr<ScriptGate> gate_;
    dispatch::Queue methodQueue_;
    dispatch::Queue viewQueue_;
};

} // namespace runtime
