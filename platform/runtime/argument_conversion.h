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
// Null or undefined for any other parameter does not convert.
//
// Threading: script thread only.

#include "platform/foundation/value.h"
#include "platform/runtime/script_callback.h"
#include "platform/runtime/script_context.h"
#include "platform/runtime/value_conversion.h"

#include <JavaScriptCore/JavaScript.h>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace runtime {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// "a string", "null", ...: what the script handed over, for messages.
const char* describeKind(const foundation::Value& value);

// Answers the reason when `value` does not convert to T.
template <class T>
std::optional<std::string> fromNativeValue(const foundation::Value& value, T& out)
{
    auto expected = [&value](const char* what) {
        return std::optional<std::string>(std::string("must be ") + what + ", not " + describeKind(value));
    };
    if constexpr (std::same_as<T, foundation::Value>) {
        out = value;
    } else if constexpr (std::same_as<T, std::string>) {
        if (!value.asString())
            return expected("a string");
        out = *value.asString();
    } else if constexpr (std::same_as<T, bool>) {
        if (!value.asBool())
            return expected("a boolean");
        out = *value.asBool();
    } else if constexpr (std::floating_point<T>) {
        if (!value.asNumber())
            return expected("a number");
        out = static_cast<T>(*value.asNumber());
    } else if constexpr (std::integral<T>) {
        std::optional<double> number = value.asNumber();
        if (!number)
            return expected("an integer");
        if (const std::int64_t* integer = value.asInteger()) {
            if (!std::in_range<T>(*integer))
                return std::optional<std::string>("is out of range");
            out = static_cast<T>(*integer);
        } else {
            // Reals: integral ones beyond 2^53 (or -0); the range test is done in double.
            double d = *number;
            if (!std::isfinite(d) || std::trunc(d) != d)
                return expected("an integer");
            if (d < static_cast<double>(std::numeric_limits<T>::min())
                || d >= std::ldexp(1.0, std::numeric_limits<T>::digits))
                return std::optional<std::string>("is out of range");
            out = static_cast<T>(d);
        }
    } else if constexpr (std::same_as<T, foundation::Dictionary>) {
        if (!value.asDictionary())
            return expected("an object");
        out = *value.asDictionary();
    } else if constexpr (std::same_as<T, foundation::Array>) {
        if (!value.asArray())
            return expected("an array");
        out = *value.asArray();
    } else if constexpr (std::same_as<T, foundation::Date>) {
        if (!value.asDate())
            return expected("a Date");
        out = *value.asDate();
    } else if constexpr (std::same_as<T, foundation::Bytes>) {
        if (!value.asBytes())
            return expected("a Uint8Array or ArrayBuffer");
        out = *value.asBytes();
    } else {
        static_assert(!sizeof(T), "this parameter type cannot be passed from the script");
    }
    return std::nullopt;
}

// Answers the reason when the script value does not convert to T.
template <class T>
std::optional<std::string> convertArgument(ScriptContext& script, JSValueRef value, T& out)
{
    JSContextRef ctx = script.context();
    bool absent = JSValueIsUndefined(ctx, value) || JSValueIsNull(ctx, value);
    if constexpr (IsOptional<T>::value) {
        if (absent) {
            out.reset();
            return std::nullopt;
        }
        typename T::value_type inner;
        if (auto reason = convertArgument(script, value, inner))
            return reason;
        out = std::move(inner);
        return std::nullopt;
    } else if constexpr (std::same_as<T, ScriptCallback>) {
        if (!JSValueIsObject(ctx, value) || !JSObjectIsFunction(ctx, const_cast<JSObjectRef>(value)))
            return std::string(absent ? "must not be null" : "must be a function");
        out = ScriptCallback::make(script, const_cast<JSObjectRef>(value));
        return std::nullopt;
    } else {
        if (absent && !std::same_as<T, foundation::Value>)
            return std::string("must not be null");
        auto native = toNativeValue(ctx, value);
        if (!native)
            return "cannot convert: " + native.error().localizedDescription();
        return fromNativeValue(native.value(), out);
    }
}

} // namespace runtime
