#pragma once
// Script arguments to the C++ parameter types of exported methods.
//
//   parameter type                      accepts
//   std::string                         a string
//   double, float                       a number
//   bool                                a boolean
//   integers (int, std::int64_t, ...)   an integral number within the type's range
//   foundation::Dictionary / Array      an object / an array
//   foundation::Date / Bytes            a Date / a Uint8Array or ArrayBuffer
//   foundation::Value                   anything that converts (null included)
//   ScriptCallback                      a function
//   std::optional<any of these>         the same, or null/undefined (arriving as none)
//
// Null or undefined for any other parameter does not convert. A value too large
// to convert (value_conversion.h) is a RangeError; an exception the script's own
// code throws while a value is read reaches the script as it is.
//
// Threading: script thread only.

#include "platform/foundation/value.h"
#include "platform/runtime/engine/script_callback.h"
#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/engine/value_conversion.h"

#include <JavaScriptCore/JavaScript.h>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace runtime {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// "a string", "null", ...: what a native value is, for messages.
const char* describeKind(const foundation::Value& value);

// Why an argument does not convert. The script receives `exception` when its own
// code threw while the argument was read (a getter, a Proxy trap); otherwise a
// new error of the constructor `errorName` whose message ends in `reason`.
struct ArgumentFailure {
    std::string reason;
    const char* errorName = "TypeError";
    JSValueRef exception = nullptr;
};

// Sets *exception to what the script receives for `failure`; `message` is the
// whole text of a new error.
void throwArgumentFailure(JSContextRef ctx, const ArgumentFailure& failure, std::string_view message,
                          JSValueRef* exception);

namespace detail {

// The failure of a value that toNativeValue refused.
ArgumentFailure conversionFailure(const foundation::Error& error, JSValueRef exception);

template <class T>
constexpr ScriptKind expectedKind()
{
    if constexpr (std::same_as<T, std::string>)
        return ScriptKind::String;
    else if constexpr (std::same_as<T, bool>)
        return ScriptKind::Boolean;
    else if constexpr (std::floating_point<T> || std::integral<T>)
        return ScriptKind::Number;
    else if constexpr (std::same_as<T, foundation::Dictionary>)
        return ScriptKind::Object;
    else if constexpr (std::same_as<T, foundation::Array>)
        return ScriptKind::Array;
    else if constexpr (std::same_as<T, foundation::Date>)
        return ScriptKind::Date;
    else if constexpr (std::same_as<T, foundation::Bytes>)
        return ScriptKind::Bytes;
    else
        static_assert(!sizeof(T), "this parameter type cannot be passed from the script");
}

template <class T>
constexpr const char* expectedText()
{
    if constexpr (std::integral<T> && !std::same_as<T, bool>)
        return "an integer";
    else if constexpr (std::same_as<T, foundation::Bytes>)
        return "a Uint8Array or ArrayBuffer";
    else
        return describe(expectedKind<T>());
}

// An integral number within T's range; the test is done in double, which holds
// every bound exactly (they are powers of two, or zero).
template <class T>
std::optional<ArgumentFailure> integerArgument(double number, T& out)
{
    if (!std::isfinite(number) || std::trunc(number) != number)
        return ArgumentFailure{"must be an integer, not a number"};
    if (number < static_cast<double>(std::numeric_limits<T>::min())
        || number >= std::ldexp(1.0, std::numeric_limits<T>::digits))
        return ArgumentFailure{"is out of range"};
    out = static_cast<T>(number);
    return std::nullopt;
}

} // namespace detail

// Answers why the script value does not convert to T. The value's kind is
// checked first, so only a value of the parameter's kind is converted at all.
template <class T>
std::optional<ArgumentFailure> convertArgument(ScriptContext& script, JSValueRef value, T& out)
{
    JSContextRef ctx = script.context();
    ScriptKind kind = scriptKindOf(ctx, value);
    bool absent = kind == ScriptKind::Undefined || kind == ScriptKind::Null;
    if constexpr (IsOptional<T>::value) {
        if (absent) {
            out.reset();
            return std::nullopt;
        }
        typename T::value_type inner;
        if (auto failure = convertArgument(script, value, inner))
            return failure;
        out = std::move(inner);
        return std::nullopt;
    } else if constexpr (std::same_as<T, ScriptCallback>) {
        if (kind != ScriptKind::Function)
            return ArgumentFailure{absent ? "must not be null" : "must be a function"};
        out = ScriptCallback::make(script, const_cast<JSObjectRef>(value));
        return std::nullopt;
    } else if constexpr (std::same_as<T, foundation::Value>) {
        JSValueRef exception = nullptr;
        auto native = toNativeValue(ctx, value, &exception);
        if (!native)
            return detail::conversionFailure(native.error(), exception);
        out = std::move(native).value();
        return std::nullopt;
    } else {
        if (absent)
            return ArgumentFailure{"must not be null"};
        if (kind != detail::expectedKind<T>())
            return ArgumentFailure{std::string("must be ") + detail::expectedText<T>() + ", not " + describe(kind)};
        if constexpr (std::same_as<T, bool>) {
            out = JSValueToBoolean(ctx, value);
        } else if constexpr (std::floating_point<T>) {
            out = static_cast<T>(JSValueToNumber(ctx, value, nullptr)); // a primitive: no script code runs
        } else if constexpr (std::integral<T>) {
            return detail::integerArgument(JSValueToNumber(ctx, value, nullptr), out);
        } else {
            JSValueRef exception = nullptr;
            auto native = toNativeValue(ctx, value, &exception);
            if (!native)
                return detail::conversionFailure(native.error(), exception);
            if constexpr (std::same_as<T, std::string>)
                out = std::move(*native.value().asString());
            else if constexpr (std::same_as<T, foundation::Dictionary>)
                out = std::move(*native.value().asDictionary());
            else if constexpr (std::same_as<T, foundation::Array>)
                out = std::move(*native.value().asArray());
            else if constexpr (std::same_as<T, foundation::Date>)
                out = *native.value().asDate();
            else
                out = std::move(*native.value().asBytes());
        }
        return std::nullopt;
    }
}

} // namespace runtime
