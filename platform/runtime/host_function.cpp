/*
 * Wraps a native callable as a script function object. makeHostFunction moves the HostFunction
 * into a heap copy and stores it as the private data of an object of one process-wide class. It
 * then gives that object the script's Function.prototype and a read-only name. A script call
 * reaches callHostFunction, which passes the arguments as a span, and the finalizer deletes the
 * stored callable when the engine collects the object.
 */
#include "platform/runtime/host_function.h"

#include "platform/runtime/js_util.h"

namespace runtime {

namespace {

JSValueRef callHostFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                            size_t count, const JSValueRef arguments[], JSValueRef* exception)
{
    auto* body = static_cast<HostFunction*>(JSObjectGetPrivate(function));
    JSValueRef result = (*body)(ctx, thisObject, std::span<const JSValueRef>(arguments, count), exception);
    // A body that answers null gives the script undefined.
    return result ? result : JSValueMakeUndefined(ctx);
}

void finalizeHostFunction(JSObjectRef function)
{
    // The object's private data is the only owner of the callable allocated in makeHostFunction.
    delete static_cast<HostFunction*>(JSObjectGetPrivate(function));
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
    JSObjectRef object = JSObjectMake(ctx, hostFunctionClass(), new HostFunction(std::move(function)));
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    JSValueRef functionConstructor = getProperty(ctx, global, "Function");
    // When the global Function is not an object, the prototype is left as JSObjectMake set it.
    if (JSValueIsObject(ctx, functionConstructor)) {
        JSValueRef prototype = getProperty(ctx, const_cast<JSObjectRef>(functionConstructor), "prototype");
        JSObjectSetPrototype(ctx, object, prototype);
    }
    // The name is read-only and not enumerable, as on an ordinary function.
    setProperty(ctx, object, "name", makeString(ctx, name),
                kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum);
    return object;
}

} // namespace runtime
