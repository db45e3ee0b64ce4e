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

#include "platform/foundation/value.h"
#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/modules/argument_conversion.h"
#include "platform/runtime/modules/promise.h"
#include "platform/runtime/modules/script_module.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace runtime {

// Runs the method body on its queue with the call's promise callbacks (empty
// ones for methods that return no promise).
using AsyncCall = std::function<void(ScriptModule&, PromiseResolve, PromiseReject)>;
// Runs the method body on the script thread; none stands for undefined.
using SyncCall = std::function<std::optional<foundation::Value>(ScriptModule&)>;

struct ArgumentError {
    std::size_t index; // from 0
    ArgumentFailure failure;
};

// A member function, type-erased. Threading: prepare() on the script thread.
class MethodInvoker {
public:
    virtual ~MethodInvoker() = default;
    // Parameters of the member, resolve and reject included.
    virtual std::size_t parameterCount() const = 0;
    // Arguments the script passes.
    virtual std::size_t scriptArity() const = 0;
    virtual bool returnsPromise() const = 0;
    virtual bool synchronous() const = 0;
    // Converts `arguments` (scriptArity() of them) into a ready call: an AsyncCall
    // or, for synchronous methods, a SyncCall.
    virtual std::variant<ArgumentError, AsyncCall, SyncCall> prepare(ScriptContext& script,
                                                                      std::span<const JSValueRef> arguments) const = 0;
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

template <class T>
foundation::Value toResultValue(T&& result)
{
    using D = std::remove_cvref_t<T>;
    if constexpr (IsOptional<D>::value) {
        return result ? toResultValue(*std::forward<T>(result)) : foundation::Value();
    } else if constexpr (std::is_constructible_v<foundation::Value, T>) {
        return foundation::Value(std::forward<T>(result));
    } else {
        // Lists of anything that converts, such as std::vector<std::string>.
        foundation::Array array;
        for (auto&& element : result)
            array.push_back(toResultValue(element));
        return array;
    }
}

template <class Member, bool Synchronous>
class MemberInvoker final : public MethodInvoker {
    using Traits = MemberTraits<Member>;
    using Class = typename Traits::Class;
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
        using P = Params;
        return ((!std::is_lvalue_reference_v<std::tuple_element_t<I, P>>
                 || std::is_const_v<std::remove_reference_t<std::tuple_element_t<I, P>>>) && ...);
    }

    static_assert(std::is_base_of_v<ScriptModule, Class>, "exported members belong to a ScriptModule");
    static_assert(parametersAreValues(std::make_index_sequence<kParams>()),
                  "parameters are taken by value or by const reference");
    static_assert(!(Synchronous && kPromise), "a synchronous method cannot settle a promise");

public:
    explicit MemberInvoker(Member member) : member_(member) {}

    std::size_t parameterCount() const override { return kParams; }
    std::size_t scriptArity() const override { return kArity; }
    bool returnsPromise() const override { return kPromise; }
    bool synchronous() const override { return Synchronous; }

    std::variant<ArgumentError, AsyncCall, SyncCall> prepare(ScriptContext& script,
                                                             std::span<const JSValueRef> arguments) const override
    {
        ScriptArguments converted;
        std::optional<ArgumentError> error;
        if (!convertAll(script, arguments, converted, error, std::make_index_sequence<kArity>()))
            return std::move(*error);

        Member member = member_;
        if constexpr (Synchronous) {
            return SyncCall([member, converted = std::move(converted)](
                                ScriptModule& module) mutable -> std::optional<foundation::Value> {
                auto& self = static_cast<Class&>(module);
                return std::apply(
                    [&](auto&... values) -> std::optional<foundation::Value> {
                        if constexpr (std::is_void_v<typename Traits::Result>) {
                            (self.*member)(std::move(values)...);
                            return std::nullopt;
                        } else {
                            return toResultValue((self.*member)(std::move(values)...));
                        }
                    },
                    converted);
            });
        } else {
            return AsyncCall([member, converted = std::move(converted)](ScriptModule& module, PromiseResolve resolve,
                                                                        PromiseReject reject) mutable {
                auto& self = static_cast<Class&>(module);
                std::apply(
                    [&](auto&... values) {
                        if constexpr (kPromise)
                            (self.*member)(std::move(values)..., std::move(resolve), std::move(reject));
                        else
                            (self.*member)(std::move(values)...);
                    },
                    converted);
            });
        }
    }

private:
    template <std::size_t... I>
    static bool convertAll(ScriptContext& script, std::span<const JSValueRef> arguments, ScriptArguments& converted,
                           std::optional<ArgumentError>& error, std::index_sequence<I...>)
    {
        [[maybe_unused]] auto one = [&](std::size_t index, auto& out) {
            if (auto failure = convertArgument(script, arguments[index], out)) {
                error = ArgumentError{index, std::move(*failure)};
                return false;
            }
            return true;
        };
        return (one(I, std::get<I>(converted)) && ...);
    }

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
