/*
 * Builds the script object of each module: its constants as properties, one native function per
 * bound method, and a hidden __moduleName. A call checks the argument count first. A synchronous
 * invoker then runs at once and its converted result is returned. Otherwise the work is prepared,
 * queued on the module's batched queue, and the reserved promise's script value (or undefined) is
 * answered. Failures reach the script through the exception out-parameter.
 */
#include "platform/runtime/modules/native_modules.h"

#include "platform/foundation/system_log.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/value_conversion.h"
#include "platform/runtime/modules/call_frame.h"
#include "platform/runtime/modules/promise_slots.h"

#include <exception>
#include <optional>

namespace runtime {

namespace {

// Fills the exception slot the engine reads after the callback; null is the value answered
// alongside it.
JSValueRef throwError(JSContextRef ctx, JSValueRef* exception, std::string_view kind, const std::string& message)
{
    *exception = makeError(ctx, kind, message);
    return nullptr;
}

// The promise of one asynchronous call, reserved once its arguments have converted.
class PromiseSite final : public AsyncCallSite {
public:
    PromiseSite(ScriptContext& script, const ModuleEntry& entry, const BoundMethod& method) : script_(script)
    {
        module = entry.instance;
        callName = method.callName;
    }

    PromiseCallbacks makePromise() override
    {
        // Reserved only here, after the arguments converted, so a call refused for its arguments
        // leaves no promise slot behind. id_ stays empty for methods that settle no promise.
        id_ = script_.promises().reserve();
        return runtime::makePromise(script_, *id_, callName);
    }

    // What the native function answers: the id of the promise the script
    // function then makes, or undefined for a method that settles none.
    JSValueRef answer(JSContextRef ctx) const
    {
        return id_ ? script_.promises().scriptValue(*id_) : JSValueMakeUndefined(ctx);
    }

private:
    ScriptContext& script_;
    std::optional<PromiseTable::Id> id_;
};

// One exported method as the script calls it: the argument count is checked,
// then a synchronous member runs at once and an asynchronous one is queued.
class MethodCallee final : public NativeCallee {
public:
    MethodCallee(ScriptContext& script, const ModuleEntry& entry, const BoundMethod& method)
        : script_(script), entry_(entry), method_(method)
    {
    }

    JSValueRef call(JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                    JSValueRef* exception) override
    {
        const MethodInvoker& invoker = *method_.invoker;
        // Checked before any conversion. An arity-0 method called with one argument throws
        // TypeError "<callName>: expected 0 arguments, got 1".
        if (arguments.size() != invoker.scriptArity())
            return throwError(ctx, exception, "TypeError",
                              *method_.callName + ": expected " + std::to_string(invoker.scriptArity())
                                  + " arguments, got " + std::to_string(arguments.size()));

        CallFrame frame(script_, ctx, arguments);
        if (invoker.synchronous()) {
            // An exception from the member becomes an Error naming the call. A conversion failure
            // recorded in the frame is thrown afterwards, with the argument names.
            try {
                invoker.callSync(*entry_.instance, frame);
            } catch (const std::exception& error) {
                return throwError(ctx, exception, "Error", *method_.callName + " failed: " + error.what());
            }
            if (frame.failed())
                return frame.throwFailure(*method_.callName, &method_.argumentNames, exception);
            return frame.result();
        }

        // Lives for this call only; prepareAsync reaches makePromise through it once conversion
        // succeeds.
        PromiseSite site(script_, entry_, method_);
        dispatch::Work work = invoker.prepareAsync(frame, site);
        // Empty work means an argument did not convert, so the failure is in the frame and no
        // promise was reserved.
        if (!work)
            return frame.throwFailure(*method_.callName, &method_.argumentNames, exception);
        // The answer is returned whether or not the queued call later runs.
        entry_.enqueue(std::move(work));
        return site.answer(ctx);
    }

private:
    ScriptContext& script_;
    const ModuleEntry& entry_;
    const BoundMethod& method_;
};

} // namespace

JSObjectRef makeModuleObject(ScriptContext& script, const ModuleEntry& entry)
{
    JSContextRef ctx = script.context();
    JSObjectRef object = toScriptObject(ctx, entry.constants);
    for (const auto& method : entry.methods) {
        // Methods are set after the constants, so a method of the same name replaces the constant
        // on the object.
        if (entry.constants.contains(method.scriptName))
            foundation::systemLog("Constant " + entry.name + '.' + method.scriptName
                                  + " is hidden by the method of the same name");
        JSObjectRef function =
            script.makeCallbackFunction(method.scriptName, std::make_unique<MethodCallee>(script, entry, method));
        // The script sees the promise, made on its side around the native call.
        if (method.invoker->returnsPromise())
            function = script.promises().makePromiseFunction(function, method.scriptName);
        // Only a non-null function is set on the object.
        if (function)
            setProperty(ctx, object, method.scriptName, function);
    }
    // Read-only, non-enumerable and undeletable: the event emitter reads it, and enumeration and
    // script code cannot list or change it.
    setProperty(ctx, object, "__moduleName", makeString(ctx, entry.name),
                kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete);
    return object;
}

void installNativeModules(ScriptContext& script, JSObjectRef nativeModules, const ModuleTable& table)
{
    // Callees keep plain references to the entry and its bound method, so the entries must stay in
    // place while the objects exist.
    for (const auto& entry : table.entries())
        setProperty(script.context(), nativeModules, entry->name, makeModuleObject(script, *entry));
}

} // namespace runtime
