#pragma once
// The module manager of direct-binding modules (direct_binding_module.h) for
// one runtime, and the script's TurboModuleRegistry:
//
//   TurboModuleRegistry.get(name)           the module object, or null
//   TurboModuleRegistry.getEnforcing(name)  the module object, or an Error
//
// The first get() of a name finds the class of that name in the class registry,
// creates the runtime's one instance on the main thread (waiting for the main
// queue), asks it for its binding and makes the script object; later calls
// answer the same object. The answer is null while direct-binding modules are
// off and for an unknown name; also, with one log line per runtime, for a class
// that is no direct-binding module and when creating the instance or its
// binding fails.
//
// Threading: moduleObject() and the registry's functions on the script thread;
// release() on the runtime's owning thread once the script thread has ended.
// The manager must outlive the script context.

#include "platform/runtime/binding/direct_binding_module.h"
#include "platform/runtime/engine/script_context.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace runtime {

class DirectModuleManager {
public:
    explicit DirectModuleManager(bool enabled) : enabled_(enabled) {}
    DirectModuleManager(const DirectModuleManager&) = delete;
    DirectModuleManager& operator=(const DirectModuleManager&) = delete;

    JSValueRef moduleObject(ScriptContext& script, const std::string& name);

    // Lets the instances go on the main thread (at once when called there).
    void release();

private:
    JSValueRef create(ScriptContext& script, const std::string& name);

    bool enabled_;
    // Script objects (null for a module that failed) by name, held by the context.
    std::unordered_map<std::string, ScriptContext::HandleId> objects_;
    // Kept for the runtime's life, so that each lives as long as its runtime.
    std::vector<std::shared_ptr<DirectBindingModule>> instances_;
};

// Defines the global TurboModuleRegistry over `manager`.
void installTurboModuleRegistry(ScriptContext& script, DirectModuleManager& manager);

} // namespace runtime
