/*
 * Makes native script functions as objects of one shared engine class. Each object's private data
 * is a heap HostFunctionState holding the name and the body. callHostFunction runs the body when
 * the script calls the object, and finalizeHostFunction deletes the state when the engine collects
 * it. makeHostFunction sets the prototype and the name, so the object looks like an ordinary
 * function.
 */
#include "platform/runtime/engine/host_function.h"

#include "platform/runtime/engine/js_util.h"

#include <exception>
#include <new>
#include <string>

namespace runtime {

namespace {

struct HostFunctionState {
    std::string name;
    HostFunction body;
};

JSValueRef callHostFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                            size_t count, const JSValueRef arguments[], JSValueRef* exception)
{
    // The private data is the state that makeHostFunction passed to JSObjectMake.
    auto* state = static_cast<HostFunctionState*>(JSObjectGetPrivate(function));
    // A C++ exception must not unwind through the engine's frames: it would end
    // the process. What escapes a body becomes a script exception instead.
    try {
        JSValueRef result = state->body(ctx, thisObject, std::span<const JSValueRef>(arguments, count), exception);
        // A body that answers null, for example after setting *exception, gives the engine
        // undefined.
        return result ? result : JSValueMakeUndefined(ctx);
    } catch (const std::bad_alloc&) {
        *exception = makeError(ctx, "RangeError", state->name + ": out of memory");
    } catch (const std::exception& error) {
        *exception = makeError(ctx, "Error", state->name + " failed: " + error.what());
    } catch (...) {
        *exception = makeError(ctx, "Error", state->name + " failed");
    }
    return JSValueMakeUndefined(ctx);
}

void finalizeHostFunction(JSObjectRef function)
{
    // Runs once per object, when it is collected; deleting the state destroys the body and
    // anything it captured.
    delete static_cast<HostFunctionState*>(JSObjectGetPrivate(function));
}

JSClassRef hostFunctionClass()
{
    // Created once for the process and shared by every context.
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Function";
        definition.callAsFunction = callHostFunction;
        definition.finalize = finalizeHostFunction;
        return JSClassCreate(&definition);
    }();
    return cls;
}

} // namespace

JSObjectRef makeHostFunction(JSContextRef ctx, std::string_view name, HostFunction function)
{
    JSObjectRef object = JSObjectMake(ctx, hostFunctionClass(),
                                      new HostFunctionState{std::string(name), std::move(function)});
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSValueRef functionConstructor = getProperty(ctx, global, "Function");
    // When the global Function is missing or is not an object, the object keeps its default
    // prototype.
    if (JSValueIsObject(ctx, functionConstructor)) {
        JSValueRef prototype = getProperty(ctx, const_cast<JSObjectRef>(functionConstructor), "prototype");
        JSObjectSetPrototype(ctx, object, prototype);
    }
    // Read-only and not enumerable, like a built-in function's name.
    setProperty(ctx, object, "name", makeString(ctx, name),
                kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum);
    return object;
}

} // namespace runtime
