#pragma once
// Export records of a module's methods. Each record carries the registered
// method text, an optional script name (a remap; empty means the text before the
// first colon), the synchronous flag and the member to call:
//
//   static std::vector<runtime::MethodExport> exportedMethods()
//   {
//       return {
//           runtime::exportMethod("getIDFA:(PromiseResolve)resolve rejecter:(PromiseReject)reject",
//                                 &ParvoxenApp::getIDFA),
//           runtime::exportMethod("language:(NSString *)lang", &ParvoxenApp::language, "setLanguage"),
//           runtime::exportSyncMethod("getCurrentSession", &Tracker::getCurrentSession),
//       };
//   }
//
// The script arguments are the member's parameters, converted as
// argument_conversion.h says. An asynchronous member whose last two parameters
// are PromiseResolve and PromiseReject returns a Promise to the script; any other
// returns undefined (a value the member returns is dropped). A synchronous member
// runs on the script thread and its result (void: undefined) is converted back.
// An exception escaping an asynchronous member is logged and rejects the call's
// promise, if it has one.

#include "platform/dispatch/queue.h"
#include "platform/runtime/modules/argument_conversion.h"
#include "platform/runtime/modules/promise.h"
#include "platform/runtime/modules/script_module.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace runtime {

class CallFrame;

// Where an asynchronous call goes, as the runtime gives it: the instance, the
// call's name, and the promise the script receives.
class AsyncCallSite {
public:
    std::shared_ptr<ScriptModule> module;
    std::shared_ptr<const std::string> callName; // "Module.method", for log lines

    // Script thread, once the arguments have converted, and only for a method
    // that settles a promise: the callbacks of the promise the call answers.
    virtual PromiseCallbacks makePromise() = 0;

protected:
    ~AsyncCallSite() = default;
};

// A member function, type-erased. Threading: script thread only; the work
// prepareAsync() answers runs on the module's method queue.
class MethodInvoker {
public:
    virtual ~MethodInvoker() = default;
    // Parameters of the member, resolve and reject included.
    virtual std::size_t parameterCount() const = 0;
    // Arguments the script passes.
    virtual std::size_t scriptArity() const = 0;
    virtual bool returnsPromise() const = 0;
    virtual bool synchronous() const = 0;
    // A synchronous method: converts the call's arguments, calls the member on
    // `module` and hands its result to the frame. When an argument does not
    // convert the frame holds the failure and the member is not called; what the
    // member throws passes on.
    virtual void callSync(ScriptModule& module, CallFrame& frame) const = 0;
    // An asynchronous method: converts the call's arguments into the one piece of
    // work that calls the member; empty, with the failure in the frame, when an
    // argument does not convert.
    virtual dispatch::Work prepareAsync(CallFrame& frame, AsyncCallSite& site) const = 0;
};

struct MethodExport {
    std::string text;
    std::string scriptName; // empty: from the text
    bool synchronous = false;
    std::shared_ptr<const MethodInvoker> invoker;
};

namespace detail {

template <class M>
struct MemberTraits;
template <class C, class R, class... P>
struct MemberTraits<R (C::*)(P...)> {
    using Class = C;
    using Result = R;
    using Params = std::tuple<P...>;
};
template <class C, class R, class... P>
struct MemberTraits<R (C::*)(P...) const> : MemberTraits<R (C::*)(P...)> {};
template <class C, class R, class... P>
struct MemberTraits<R (C::*)(P...) noexcept> : MemberTraits<R (C::*)(P...)> {};
template <class C, class R, class... P>
struct MemberTraits<R (C::*)(P...) const noexcept> : MemberTraits<R (C::*)(P...)> {};

// Logs a failed asynchronous call and rejects its promise, when it has one.
void reportFailedCall(const std::string& callName, const std::exception& error, const PromiseReject& reject);

// How the script calls Member, and the calling itself.
template <class Member>
struct MemberCall {
    using Traits = MemberTraits<Member>;
    using Class = typename Traits::Class;
    using Result = typename Traits::Result;
    using Params = typename Traits::Params;
    template <std::size_t I>
    using Param = std::remove_cvref_t<std::tuple_element_t<I, Params>>;

    static constexpr std::size_t kParams = std::tuple_size_v<Params>;
    static constexpr bool kPromise = [] {
        if constexpr (kParams >= 2)
            return std::is_same_v<Param<kParams - 2>, PromiseResolve> && std::is_same_v<Param<kParams - 1>, PromiseReject>;
        else
            return false;
    }();
    static constexpr std::size_t kArity = kParams - (kPromise ? 2 : 0);

    template <std::size_t... I>
    static auto scriptArgumentsType(std::index_sequence<I...>) -> std::tuple<Param<I>...>;
    using ScriptArguments = decltype(scriptArgumentsType(std::make_index_sequence<kArity>()));

    template <std::size_t... I>
    static constexpr bool parametersAreValues(std::index_sequence<I...>)
    {
        return ((!std::is_lvalue_reference_v<std::tuple_element_t<I, Params>>
                 || std::is_const_v<std::remove_reference_t<std::tuple_element_t<I, Params>>>) && ...);
    }

    static_assert(std::is_base_of_v<ScriptModule, Class>, "exported members belong to a ScriptModule");
    static_assert(parametersAreValues(std::make_index_sequence<kParams>()),
                  "parameters are taken by value or by const reference");

    // Converts every script argument; false at the first that does not convert.
    template <std::size_t... I>
    static bool convertAll(CallFrame& frame, ScriptArguments& converted, std::index_sequence<I...>)
    {
        return (convertArgument(frame, I, std::get<I>(converted)) && ...);
    }

    // Calls `member` on `self` with the converted arguments and hands its result
    // to `answer` (nothing for a void member).
    template <class Answer>
    static void callSync(Member member, Class& self, CallFrame& frame, Answer&& answer)
    {
        static_assert(!kPromise, "a synchronous method cannot settle a promise");
        ScriptArguments converted;
        if (!convertAll(frame, converted, std::make_index_sequence<kArity>()))
            return;
        std::apply(
            [&](auto&... values) {
                if constexpr (std::is_void_v<Result>)
                    (self.*member)(std::move(values)...);
                else
                    answer((self.*member)(std::move(values)...));
            },
            converted);
    }

    static dispatch::Work prepareAsync(Member member, CallFrame& frame, AsyncCallSite& site)
    {
        ScriptArguments converted;
        if (!convertAll(frame, converted, std::make_index_sequence<kArity>()))
            return {};
        PromiseCallbacks callbacks;
        if constexpr (kPromise)
            callbacks = site.makePromise();
        return [member, module = site.module, callName = site.callName, converted = std::move(converted),
                callbacks = std::move(callbacks)]() mutable {
            auto& self = static_cast<Class&>(*module);
            try {
                std::apply(
                    [&](auto&... values) {
                        if constexpr (kPromise)
                            (self.*member)(std::move(values)..., callbacks.resolve, callbacks.reject);
                        else
                            (self.*member)(std::move(values)...);
                    },
                    converted);
            } catch (const std::exception& error) {
                reportFailedCall(*callName, error, callbacks.reject);
            }
        };
    }
};

template <class Member, bool Synchronous>
class MemberInvoker final : public MethodInvoker {
    using Call = MemberCall<Member>;

public:
    explicit MemberInvoker(Member member) : member_(member) {}

    std::size_t parameterCount() const override { return Call::kParams; }
    std::size_t scriptArity() const override { return Call::kArity; }
    bool returnsPromise() const override { return Call::kPromise; }
    bool synchronous() const override { return Synchronous; }

    void callSync(ScriptModule& module, CallFrame& frame) const override
    {
        if constexpr (Synchronous)
            Call::callSync(member_, static_cast<typename Call::Class&>(module), frame,
                           [&](auto&& result) { convertResult(frame, std::forward<decltype(result)>(result)); });
    }

    dispatch::Work prepareAsync(CallFrame& frame, AsyncCallSite& site) const override
    {
        if constexpr (Synchronous)
            return {};
        else
            return Call::prepareAsync(member_, frame, site);
    }

private:
    Member member_;
};

} // namespace detail

template <class Member>
MethodExport exportMethod(std::string text, Member member, std::string scriptName = {})
{
    return {std::move(text), std::move(scriptName), false,
            std::make_shared<detail::MemberInvoker<Member, false>>(member)};
}

template <class Member>
MethodExport exportSyncMethod(std::string text, Member member, std::string scriptName = {})
{
    return {std::move(text), std::move(scriptName), true,
            std::make_shared<detail::MemberInvoker<Member, true>>(member)};
}

} // namespace runtime
