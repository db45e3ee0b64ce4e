#include "platform/runtime/modules/native_modules.h"

#include "platform/foundation/system_log.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/value_conversion.h"
#include "platform/runtime/modules/promise_slots.h"

#include <exception>

namespace runtime {

namespace {

std::string argumentLabel(const BoundMethod& method, std::size_t index)
{
    std::string label = "argument " + std::to_string(index + 1);
    if (index < method.argumentNames.size() && !method.argumentNames[index].empty())
        label += " (" + method.argumentNames[index] + ")";
    return label;
}

JSValueRef throwError(JSContextRef ctx, JSValueRef* exception, std::string_view kind, const std::string& message)
{
    *exception = makeError(ctx, kind, message);
    return nullptr;
}

// Runs the method body on its queue. An exception escaping the body is logged and
// rejects the call's promise, if it has one.
void runOnQueue(const ModuleEntry& entry, std::shared_ptr<const std::string> callName, AsyncCall call,
                PromiseCallbacks callbacks)
{
    entry.enqueue([module = entry.instance, callName = std::move(callName), call = std::move(call),
                   callbacks = std::move(callbacks)]() {
        try {
            call(*module, callbacks.resolve, callbacks.reject);
        } catch (const std::exception& error) {
            foundation::systemLog(*callName + " failed: " + error.what());
            if (callbacks.reject)
                callbacks.reject("native_exception", error.what());
        }
    });
}

HostFunction methodFunction(ScriptContext& script, const ModuleEntry& entry, const BoundMethod& method)
{
    return [&script, &entry, &method](JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                                            JSValueRef* exception) -> JSValueRef {
        const MethodInvoker& invoker = *method.invoker;
        if (arguments.size() != invoker.scriptArity())
            return throwError(ctx, exception, "TypeError",
                              *method.callName + ": expected " + std::to_string(invoker.scriptArity())
                                  + " arguments, got " + std::to_string(arguments.size()));

        auto prepared = invoker.prepare(script, arguments);
        if (auto* error = std::get_if<ArgumentError>(&prepared)) {
            throwArgumentFailure(ctx, error->failure,
                                 *method.callName + ": " + argumentLabel(method, error->index) + ' '
                                     + error->failure.reason,
                                 exception);
            return nullptr;
        }

        if (auto* call = std::get_if<SyncCall>(&prepared)) {
            try {
                std::optional<foundation::Value> result = (*call)(*entry.instance);
                return result ? toScriptValue(ctx, *result) : JSValueMakeUndefined(ctx);
            } catch (const std::exception& error) {
                return throwError(ctx, exception, "Error", *method.callName + " failed: " + error.what());
            }
        }

        auto& call = std::get<AsyncCall>(prepared);
        if (!invoker.returnsPromise()) {
            runOnQueue(entry, method.callName, std::move(call), {});
            return JSValueMakeUndefined(ctx);
        }
        auto [promise, callbacks] = makePromise(script, method.callName);
        runOnQueue(entry, method.callName, std::move(call), std::move(callbacks));
        return promise;
    };
}

} // namespace

JSObjectRef makeModuleObject(ScriptContext& script, const ModuleEntry& entry)
{
    JSContextRef ctx = script.context();
    JSObjectRef object = toScriptObject(ctx, entry.constants);
    for (const auto& method : entry.methods) {
        if (entry.constants.contains(method.scriptName))
            foundation::systemLog("Constant " + entry.name + '.' + method.scriptName
                                  + " is hidden by the method of the same name");
        setProperty(ctx, object, method.scriptName,
                    script.makeFunction(method.scriptName, methodFunction(script, entry, method)));
    }
    setProperty(ctx, object, "__moduleName", makeString(ctx, entry.name),
                kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete);
    return object;
}

void installNativeModules(ScriptContext& script, JSObjectRef nativeModules, const ModuleTable& table)
{
    for (const auto& entry : table.entries())
        setProperty(script.context(), nativeModules, entry->name, makeModuleObject(script, *entry));
}

} // namespace runtime
