#pragma once
// The native binding of a direct-binding module: it owns the method map (script
// name -> argument count and invoker), the event-emitter map (event property
// name -> emitter) and a strong reference to the module instance. A generated
// binding derives from it and, in its constructor, in this order:
//
//   NativeAppLifecycleTrackerSpecJSI::NativeAppLifecycleTrackerSpecJSI(const runtime::BindingParameters& p)
//       : NativeModuleBinding(p)
//   {
//       addMethod<&NativeAppLifecycleTrackerSpec::getCurrentSession, runtime::SyncResult::Object>(
//           "getCurrentSession");
//       addEventEmitter("onAppStateChange");
//       installEventEmitterCallback();
//   }
//
// A method is a member of the instance's class, called synchronously on the
// script thread: the script's arguments convert to its parameters as a classic
// method's do (missing ones count as undefined, extra ones are ignored; the
// script function's length is the member's parameter count), and its result
// converts back as its SyncResult says. An argument that does not convert
// throws a TypeError naming module, method and argument (argument_conversion.h
// tells when it is a RangeError or the script's own exception), and the member
// is not called; an exception from the member throws an Error.
//
// The script sees one object per module: each method as a function, each event
// property as a function taking a listener and answering a subscription with
// remove().
//
// Threading: constructed, used and destroyed on the script thread (the runtime
// destroys it with the script context). The installed callback, and through it
// the emitters, may be called from any thread and may outlive the binding.

#include "platform/runtime/binding/direct_binding_module.h"
#include "platform/runtime/modules/argument_conversion.h"
#include "platform/runtime/modules/method_export.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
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

// Of a result that must be of `kind`: what it should have been when it is not; null when it fits.
const char* resultKindMismatch(SyncResult kind, const foundation::Value& result);

} // namespace detail

class BindingEventEmitter;
class CallFrame;

class NativeModuleBinding {
public:
    // Runs one script call of a method on the binding's instance.
    using Invoker = void (*)(NativeModuleBinding& binding, CallFrame& frame);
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

protected:
    // Construction only. Adds Member, a member of the instance's class, as the
    // script method `name`. A name given twice keeps the later entry.
    template <auto Member, SyncResult Kind = SyncResult::Any>
    void addMethod(std::string name)
    {
        using Call = detail::MemberCall<decltype(Member)>;
        static_assert(detail::canAnswer<Kind, typename Call::Result>(),
                      "the member's result cannot be of the declared kind");
        addMethod(std::move(name), Call::kArity, &invoke<Member, Kind>);
    }
    void addEventEmitter(std::string eventName);
    // Last step of construction: hands the instance, when it is a GeneratedSpecBase,
    // a callback that emits through the emitter of the event's name (an event
    // without one is dropped). Emitters added later are not reached.
    void installEventEmitterCallback();

private:
    template <auto Member, SyncResult Kind>
    static void invoke(NativeModuleBinding& binding, CallFrame& frame)
    {
        using Call = detail::MemberCall<decltype(Member)>;
        auto& self = static_cast<typename Call::Class&>(*binding.instance_);
        Call::callSync(Member, self, frame, [&](auto&& result) {
            using R = std::remove_cvref_t<decltype(result)>;
            if constexpr (Kind != SyncResult::Any && std::is_same_v<R, foundation::Value>) {
                if (const char* expected = detail::resultKindMismatch(Kind, result)) {
                    detail::failResult(frame, std::string("the result must be ") + expected + ", not "
                                                  + describeKind(result));
                    return;
                }
            }
            convertResult(frame, std::forward<decltype(result)>(result));
        });
    }

    void addMethod(std::string name, std::size_t argumentCount, Invoker invoker);

    std::string moduleName_;
    std::shared_ptr<DirectBindingModule> instance_;
    std::shared_ptr<ScriptGate> scriptInvoker_;
    std::map<std::string, MethodMetadata> methodMap_;
    std::map<std::string, std::shared_ptr<BindingEventEmitter>> eventEmitterMap_;
};

} // namespace runtime
