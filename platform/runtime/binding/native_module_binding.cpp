#include "platform/runtime/binding/native_module_binding.h"

#include "platform/runtime/binding/generated_spec_base.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/value_conversion.h"

#include <exception>
#include <vector>

namespace runtime {
namespace {

// What `result` should have been, when it is not of `kind`; null when it fits.
const char* kindMismatch(SyncResult kind, const foundation::Value& result)
{
    if (result.isNull())
        return nullptr;
    switch (kind) {
    case SyncResult::Any:
        return nullptr;
    case SyncResult::Array:
        return result.asArray() ? nullptr : "an array";
    case SyncResult::Object:
        return result.asDictionary() ? nullptr : "an object";
    }
    return nullptr;
}

} // namespace

NativeModuleBinding::NativeModuleBinding(const BindingParameters& parameters)
    : moduleName_(parameters.moduleName)
    , instance_(parameters.instance)
    , scriptInvoker_(parameters.scriptInvoker)
{
}

void NativeModuleBinding::addMethod(std::string name, std::size_t argumentCount, Invoker invoker)
{
    methodMap_.insert_or_assign(std::move(name), MethodMetadata{argumentCount, invoker});
}

void NativeModuleBinding::addEventEmitter(std::string eventName)
{
    eventEmitterMap_.insert_or_assign(std::move(eventName), std::make_shared<BindingEventEmitter>(scriptInvoker_));
}

void NativeModuleBinding::installEventEmitterCallback()
{
    auto* receiver = dynamic_cast<GeneratedSpecBase*>(instance_.get());
    if (!receiver)
        return;
    // The callback holds the emitters, not the binding: the module may emit after
    // the binding, or the whole runtime, is gone.
    receiver->setEventEmitterCallback(
        [emitters = eventEmitterMap_](const std::string& eventName, const foundation::Value& body) {
            if (auto found = emitters.find(eventName); found != emitters.end())
                found->second->emit(body);
        });
}

JSValueRef NativeModuleBinding::invokeSync(ScriptContext& script, std::string_view methodName,
                                           const MethodInvoker& member, SyncResult kind,
                                           std::span<const JSValueRef> arguments, JSValueRef* exception)
{
    JSContextRef ctx = script.context();
    auto callName = [&] { return moduleName_ + '.' + std::string(methodName); };
    std::size_t arity = member.scriptArity();
    std::vector<JSValueRef> padded;
    if (arguments.size() < arity) {
        padded.assign(arguments.begin(), arguments.end());
        padded.resize(arity, JSValueMakeUndefined(ctx));
        arguments = padded;
    }
    auto prepared = member.prepare(script, arguments.first(arity));
    if (auto* error = std::get_if<ArgumentError>(&prepared)) {
        std::string label = "argument " + std::to_string(error->index + 1);
        throwArgumentFailure(ctx, error->failure, callName() + ": " + label + ' ' + error->failure.reason, exception);
        return nullptr;
    }
    std::optional<foundation::Value> result;
    try {
        result = std::get<SyncCall>(prepared)(*instance_);
    } catch (const std::exception& error) {
        *exception = makeError(ctx, "Error", callName() + " failed: " + error.what());
        return nullptr;
    }
    if (!result)
        return JSValueMakeUndefined(ctx);
    if (const char* expected = kindMismatch(kind, *result)) {
        *exception = makeError(ctx, "TypeError",
                               callName() + ": the result must be " + expected + ", not " + describeKind(*result));
        return nullptr;
    }
    return toScriptValue(ctx, *result);
}

} // namespace runtime
