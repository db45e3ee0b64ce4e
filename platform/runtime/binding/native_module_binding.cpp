/*
 * Implements the binding's registration steps and the result-kind check its invoker uses. Methods
 * and emitters go into maps keyed by name during construction, and installEventEmitterCallback
 * then copies the emitter map into a callback it hands to the module instance.
 */
#include "platform/runtime/binding/native_module_binding.h"

#include "platform/runtime/binding/binding_event_emitter.h"
#include "platform/runtime/binding/generated_spec_base.h"

namespace runtime {
namespace detail {

const char* resultKindMismatch(SyncResult kind, const foundation::Value& result)
{
    if (result.isNull())
        return nullptr;
    switch (kind) {
    case SyncResult::Any:
        return nullptr;
    // For example, kind Array with a dictionary result answers "an array", which the invoker puts
    // into its TypeError message.
    case SyncResult::Array:
        return result.asArray() ? nullptr : "an array";
    case SyncResult::Object:
        return result.asDictionary() ? nullptr : "an object";
    }
    return nullptr;
}

} // namespace detail

// Copies the module name and shares ownership of the instance and the script invoker with the
// parameters.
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
    // Each emitter gets the binding's script invoker, and a repeated event name replaces the
    // earlier emitter.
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

} // namespace runtime
