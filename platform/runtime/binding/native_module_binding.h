#pragma once
// The native binding of a direct-binding module: it owns the method map (script
// name -> argument count and host function), the event-emitter map (event
// property name -> emitter) and a strong reference to the module instance. A
// generated binding derives from it and, in its constructor, in this order:
//
//   NativeAppLifecycleTrackerSpecJSI::NativeAppLifecycleTrackerSpecJSI(const runtime::BindingParameters& p)
//       : NativeModuleBinding(p)
//   {
//       addMethod("getCurrentSession", 0, [](runtime::NativeModuleBinding& binding, runtime::ScriptContext& script,
//                                            std::span<const JSValueRef> arguments, JSValueRef* exception) {
//           return binding.invokeSync<&NativeAppLifecycleTrackerSpec::getCurrentSession, runtime::SyncResult::Object>(
//               script, "getCurrentSession", arguments, exception);
//       });
//       addEventEmitter("onAppStateChange");
//       installEventEmitterCallback();
//   }
//
// The script sees one object per module: each method as a function, each event
// property as a function taking a listener and answering a subscription with
// remove().
//
// Threading: constructed, used and destroyed on the script thread (the runtime
// destroys it with the script context). The installed callback, and through it
// the emitters, may be called from any thread and may outlive the binding.

#include "platform/runtime/binding/binding_event_emitter.h"
#include "platform/runtime/binding/direct_binding_module.h"
#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/modules/method_export.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace runtime {

// What a synchronous method's result becomes in the script, as the generated
// binding declares it. Any converts whatever the member answers. Array and
// Object take only that kind, or null, which stays null: the member's declared
// result must be able to hold it (checked when compiling), and a dynamic value
// of another kind throws a TypeError instead of reaching the script.
enum class SyncResult { Any, Array, Object };

namespace detail {

template <SyncResult Kind, class Result>
constexpr bool canAnswer()
{
    using R = std::remove_cvref_t<Result>;
    if constexpr (Kind == SyncResult::Any) {
        return true;
    } else {
        using Expected = std::conditional_t<Kind == SyncResult::Array, foundation::Array, foundation::Dictionary>;
        return std::is_same_v<R, Expected> || std::is_same_v<R, std::optional<Expected>>
               || std::is_same_v<R, foundation::Value>;
    }
}

} // namespace detail

class NativeModuleBinding {
public:
    // Runs one script call of a method; sets *exception and answers null to throw.
    using Invoker = JSValueRef (*)(NativeModuleBinding& binding, ScriptContext& script,
                                        std::span<const JSValueRef> arguments, JSValueRef* exception);
    struct MethodMetadata {
        std::size_t argumentCount; // the script function's length
        Invoker invoker;
    };

    explicit NativeModuleBinding(const BindingParameters& parameters);
    virtual ~NativeModuleBinding() = default;
    NativeModuleBinding(const NativeModuleBinding&) = delete;
    NativeModuleBinding& operator=(const NativeModuleBinding&) = delete;

    const std::string& moduleName() const { return moduleName_; }
    const std::shared_ptr<DirectBindingModule>& instance() const { return instance_; }
    const std::map<std::string, MethodMetadata>& methodMap() const { return methodMap_; }
    const std::map<std::string, std::shared_ptr<BindingEventEmitter>>& eventEmitterMap() const
    {
        return eventEmitterMap_;
    }

    // Calls Member, a member of the instance's class, now: the script's arguments
    // convert to its parameters as a classic method's do (missing ones count as
    // undefined, extra ones are ignored), and its result converts back as Kind
    // says. An argument that does not convert throws a TypeError naming module,
    // method and argument (argument_conversion.h tells when it is a RangeError or
    // the script's own exception), and the member is not called; an exception
    // from the member throws an Error.
    template <auto Member, SyncResult Kind = SyncResult::Any>
    JSValueRef invokeSync(ScriptContext& script, std::string_view methodName, std::span<const JSValueRef> arguments,
                          JSValueRef* exception)
    {
        static_assert(detail::canAnswer<Kind, typename detail::MemberTraits<decltype(Member)>::Result>(),
                      "the member's result cannot be of the declared kind");
        static const detail::MemberInvoker<decltype(Member), true> member(Member);
        return invokeSync(script, methodName, member, Kind, arguments, exception);
    }

protected:
    // Construction only. A name given twice keeps the later entry.
    void addMethod(std::string name, std::size_t argumentCount, Invoker invoker);
    void addEventEmitter(std::string eventName);
    // Last step of construction: hands the instance, when it is a GeneratedSpecBase,
    // a callback that emits through the emitter of the event's name (an event
    // without one is dropped). Emitters added later are not reached.
    void installEventEmitterCallback();

private:
    JSValueRef invokeSync(ScriptContext& script, std::string_view methodName, const MethodInvoker& member,
                          SyncResult kind, std::span<const JSValueRef> arguments, JSValueRef* exception);

    std::string moduleName_;
    std::shared_ptr<DirectBindingModule> instance_;
    std::shared_ptr<ScriptGate> scriptInvoker_;
    std::map<std::string, MethodMetadata> methodMap_;
    std::map<std::string, std::shared_ptr<BindingEventEmitter>> eventEmitterMap_;
};

} // namespace runtime
