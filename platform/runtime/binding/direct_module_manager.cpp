/*
 * Turns registered direct-binding classes into script objects on demand.
 * installTurboModuleRegistry defines get and getEnforcing, which call moduleObject; that caches a
 * retained handle per name, to the object or to null, so creation runs at most once per name.
 * create builds the instance on the main thread and asks it for a binding. makeModuleObject
 * exposes each binding method as a native function with its declared length, and each event as a
 * subscribe function over the binding's emitter. release drops the cache and lets the instances go
 * on the main thread.
 */
#include "platform/runtime/binding/direct_module_manager.h"

#include "platform/dispatch/queue.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/system_log.h"
#include "platform/runtime/binding/binding_event_emitter.h"
#include "platform/runtime/binding/native_module_binding.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/modules/call_frame.h"

#include <exception>

namespace runtime {

namespace {

// A function's length is an inherited read-only property, so it is defined, not assigned.
void defineLength(JSContextRef ctx, JSObjectRef function, std::size_t length)
{
    // Object.defineProperty is looked up on the global object at each call; if either lookup
    // fails, the function keeps its existing length.
    JSObjectRef objectConstructor =
        JSValueToObject(ctx, getProperty(ctx, JSContextGetGlobalObject(ctx), "Object"), nullptr);
    JSValueRef defineProperty = getProperty(ctx, objectConstructor, "defineProperty");
    if (!objectConstructor || !JSValueIsObject(ctx, defineProperty))
        return;
    JSObjectRef descriptor = JSObjectMake(ctx, nullptr, nullptr);
    // Only value and configurable are given; attributes left out of the descriptor keep the
    // existing property's values.
    setProperty(ctx, descriptor, "value", JSValueMakeNumber(ctx, static_cast<double>(length)));
    setProperty(ctx, descriptor, "configurable", JSValueMakeBoolean(ctx, true));
    JSValueRef arguments[] = {function, makeString(ctx, "length"), descriptor};
    // The exception pointer is null, so a throw from defineProperty is not passed on to the
    // caller.
    JSObjectCallAsFunction(ctx, const_cast<JSObjectRef>(defineProperty), nullptr, 3, arguments, nullptr);
}

// One method of a binding as the script calls it.
class BindingMethodCallee final : public NativeCallee {
public:
    BindingMethodCallee(ScriptContext& script, std::shared_ptr<NativeModuleBinding> binding, const std::string& name,
                        NativeModuleBinding::Invoker invoker)
        : script_(script), binding_(std::move(binding)), callName_(binding_->moduleName() + '.' + name),
          invoker_(invoker)
    {
    }

    JSValueRef call(JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                    JSValueRef* exception) override
    {
        // The invoker reads its arguments from the frame and records its outcome there. A C++
        // exception becomes a script Error prefixed with "module.method failed:", while a failure
        // recorded in the frame is thrown by throwFailure.
        CallFrame frame(script_, ctx, arguments);
        try {
            invoker_(*binding_, frame);
        } catch (const std::exception& error) {
            *exception = makeError(ctx, "Error", callName_ + " failed: " + error.what());
            return nullptr;
        }
        if (frame.failed())
            return frame.throwFailure(callName_, nullptr, exception);
        return frame.result();
    }

private:
    ScriptContext& script_;
    std::shared_ptr<NativeModuleBinding> binding_;
    std::string callName_;
    NativeModuleBinding::Invoker invoker_;
};

// The module's script object: its methods, and its event properties answering subscriptions.
JSObjectRef makeModuleObject(ScriptContext& script, const std::shared_ptr<NativeModuleBinding>& binding)
{
    JSContextRef ctx = script.context();
    JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
    for (const auto& [name, method] : binding->methodMap()) {
        JSObjectRef function = script.makeCallbackFunction(
            name, std::make_unique<BindingMethodCallee>(script, binding, name, method.invoker));
        // For example, a method declared with two arguments gets function.length 2.
        defineLength(ctx, function, method.argumentCount);
        setProperty(ctx, object, name, function);
    }
    for (const auto& [eventName, emitter] : binding->eventEmitterMap()) {
        std::string callName = binding->moduleName() + '.' + eventName;
        // The closure keeps its own shared_ptr to the emitter; script is captured by reference,
        // which is why the manager must not outlive the context.
        JSObjectRef subscribe = script.makeFunction(
            eventName, [&script, emitter, callName](JSContextRef ctx, JSObjectRef,
                                                    std::span<const JSValueRef> arguments,
                                                    JSValueRef* exception) -> JSValueRef {
                // Only the first argument is checked; a missing or non-function listener throws a
                // TypeError naming module.event.
                if (arguments.empty() || !JSValueIsObject(ctx, arguments[0])
                    || !JSObjectIsFunction(ctx, const_cast<JSObjectRef>(arguments[0]))) {
                    *exception = makeError(ctx, "TypeError", callName + ": the listener must be a function");
                    return nullptr;
                }
                auto id = emitter->addListener(script, const_cast<JSObjectRef>(arguments[0]));
                // The answer is {remove()}. The remove closure keeps the id, and calling remove
                // twice does nothing more because removeListener ignores an id it no longer holds.
                JSObjectRef subscription = JSObjectMake(ctx, nullptr, nullptr);
                setProperty(ctx, subscription, "remove",
                            script.makeFunction("remove", [&script, emitter, id](JSContextRef, JSObjectRef,
                                                                                 std::span<const JSValueRef>,
                                                                                 JSValueRef*) -> JSValueRef {
                                emitter->removeListener(script, id);
                                return nullptr;
                            }));
                return subscription;
            });
        setProperty(ctx, object, eventName, subscribe);
    }
    return object;
}

} // namespace

JSValueRef DirectModuleManager::moduleObject(ScriptContext& script, const std::string& name)
{
    JSContextRef ctx = script.context();
    // Disabled managers and unregistered names answer null without caching anything, so nothing is
    // created or logged.
    if (!enabled_ || !foundation::ClassRegistry::shared().contains(name))
        return JSValueMakeNull(ctx);
    // A hit answers the same handle, including a cached null for a module whose creation failed,
    // so each failure is logged only once.
    if (auto found = objects_.find(name); found != objects_.end())
        return script.retained(found->second);
    JSValueRef object = create(script, name);
    // Whatever create answers is stored as a context handle, including null.
    objects_.emplace(name, script.retain(object));
    return object;
}

JSValueRef DirectModuleManager::create(ScriptContext& script, const std::string& name)
{
    JSContextRef ctx = script.context();
    auto refuse = [&](const std::string& why) {
        foundation::systemLog("TurboModuleRegistry: " + name + " is unavailable: " + why);
        return JSValueMakeNull(ctx);
    };
    std::shared_ptr<DirectBindingModule> instance;
    try {
        // The script thread waits for the main queue to run the creation; an exception that
        // surfaces from the call becomes a logged refusal.
        instance = dispatch::syncMainResult(
            [&] { return foundation::ClassRegistry::shared().createInstance<DirectBindingModule>(name); });
    } catch (const std::exception& error) {
        return refuse(std::string("creating it failed: ") + error.what());
    }
    if (!instance)
        return refuse("the class " + name + " is not a direct-binding module");
    // Kept before makeBinding, so the instance lives for the runtime's life even if its binding is
    // refused.
    instances_.push_back(instance);

    std::shared_ptr<NativeModuleBinding> binding;
    try {
        // The binding receives a shared_ptr to its own instance and the context's gate for
        // delivering events.
        binding = instance->makeBinding(BindingParameters{name, instance, script.gate()});
    } catch (const std::exception& error) {
        return refuse(std::string("making its binding failed: ") + error.what());
    }
    if (!binding)
        return refuse("it gave no binding");
    return makeModuleObject(script, binding);
}

void DirectModuleManager::release()
{
    objects_.clear();
    if (instances_.empty())
        return;
    // The list is moved out and the member cleared, so the manager is left empty; the local copy
    // is the one that gets dropped.
    auto instances = std::move(instances_);
    instances_.clear();
    // Off the main thread, the manager's references travel in a posted task and are dropped on the
    // main queue.
    if (dispatch::isMainThread())
        instances.clear();
    else
        dispatch::Queue::main().async([instances = std::move(instances)]() mutable { instances.clear(); });
}

void installTurboModuleRegistry(ScriptContext& script, DirectModuleManager& manager)
{
    JSContextRef ctx = script.context();
    // Builds the two registry functions, which differ only in the name used in messages and in
    // whether a null answer becomes an Error.
    auto lookup = [&script, &manager](const char* function, bool enforcing) -> HostFunction {
        return [&script, &manager, function, enforcing](JSContextRef ctx, JSObjectRef,
                                                       std::span<const JSValueRef> arguments,
                                                       JSValueRef* exception) -> JSValueRef {
            // A missing or non-string name throws a TypeError before any lookup.
            if (arguments.empty() || !JSValueIsString(ctx, arguments[0])) {
                *exception = makeError(ctx, "TypeError",
                                       std::string("TurboModuleRegistry.") + function + ": the name must be a string");
                return nullptr;
            }
            std::string name = toUtf8(ctx, arguments[0]);
            JSValueRef module = manager.moduleObject(script, name);
            // getEnforcing throws for every null answer: modules off, an unknown name, or a failed
            // creation.
            if (enforcing && JSValueIsNull(ctx, module)) {
                *exception = makeError(ctx, "Error", std::string("TurboModuleRegistry.") + function + ": \"" + name
                                                         + "\" could not be found");
                return nullptr;
            }
            return module;
        };
    };
    JSObjectRef registry = JSObjectMake(ctx, nullptr, nullptr);
    setProperty(ctx, registry, "get", script.makeFunction("get", lookup("get", false)));
    setProperty(ctx, registry, "getEnforcing", script.makeFunction("getEnforcing", lookup("getEnforcing", true)));
    script.setGlobal("TurboModuleRegistry", registry);
}

} // namespace runtime
