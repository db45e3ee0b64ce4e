#pragma once
// Script arguments to the C++ parameter types of exported methods, and results
// back to the script.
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
// to convert (engine/value_conversion.h) is a RangeError; an exception the
// script's own code throws while a value is read reaches the script as it is.
//
// A result converts as a foundation::Value would (numbers, booleans and text
// directly); std::optional none is null, and a list of anything that converts
// is an array.
//
// The functions work on the runtime's CallFrame, one script call, which a module
// never sees: the engine side is call_frame.h. Threading: script thread only.

#include "platform/foundation/value.h"
#include "platform/runtime/engine/script_callback.h"

#include <cmath>
#include <concepts>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace runtime {

class CallFrame;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// "a string", "null", ...: what a native value is, for messages.
const char* describeKind(const foundation::Value& value);

namespace detail {

// Each reads argument `index` of the call into `out`. A value that does not
// convert is recorded in the frame as the call's failure and answers false.
bool readArgument(CallFrame& frame, std::size_t index, double& out);
bool readArgument(CallFrame& frame, std::size_t index, bool& out);
bool readArgument(CallFrame& frame, std::size_t index, std::string& out);
bool readArgument(CallFrame& frame, std::size_t index, foundation::Dictionary& out);
bool readArgument(CallFrame& frame, std::size_t index, foundation::Array& out);
bool readArgument(CallFrame& frame, std::size_t index, foundation::Date& out);
bool readArgument(CallFrame& frame, std::size_t index, foundation::Bytes& out);
bool readArgument(CallFrame& frame, std::size_t index, foundation::Value& out);
bool readArgument(CallFrame& frame, std::size_t index, ScriptCallback& out);
// A number, for an integer parameter (its messages say "an integer").
bool readIntegerArgument(CallFrame& frame, std::size_t index, double& out);
// Null or undefined.
bool isAbsentArgument(CallFrame& frame, std::size_t index);
// Records that argument `index` `reason` ("is out of range") as a TypeError.
void failArgument(CallFrame& frame, std::size_t index, const char* reason);

void writeNumber(CallFrame& frame, double result);
void writeBoolean(CallFrame& frame, bool result);
void writeString(CallFrame& frame, const std::string& result);
void writeValue(CallFrame& frame, const foundation::Value& result);
// Records that the result `reason` ("must be an array, not a string") as a TypeError.
void failResult(CallFrame& frame, const std::string& reason);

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

} // namespace detail

// Converts argument `index` of the call to T; false, with the failure recorded
// in the frame, when it does not convert.
template <class T>
bool convertArgument(CallFrame& frame, std::size_t index, T& out)
{
    if constexpr (IsOptional<T>::value) {
        if (detail::isAbsentArgument(frame, index)) {
            out.reset();
            return true;
        }
        typename T::value_type inner;
        if (!convertArgument(frame, index, inner))
            return false;
        out = std::move(inner);
        return true;
    } else if constexpr (std::same_as<T, bool> || std::same_as<T, double> || std::same_as<T, std::string>
                         || std::same_as<T, foundation::Dictionary> || std::same_as<T, foundation::Array>
                         || std::same_as<T, foundation::Date> || std::same_as<T, foundation::Bytes>
                         || std::same_as<T, foundation::Value> || std::same_as<T, ScriptCallback>) {
        return detail::readArgument(frame, index, out);
    } else if constexpr (std::floating_point<T>) {
        double number;
        if (!detail::readArgument(frame, index, number))
            return false;
        out = static_cast<T>(number);
        return true;
    } else if constexpr (std::integral<T>) {
        double number;
        if (!detail::readIntegerArgument(frame, index, number))
            return false;
        // Tested in double, which holds every bound exactly (they are powers of two, or zero).
        if (!std::isfinite(number) || std::trunc(number) != number) {
            detail::failArgument(frame, index, "must be an integer, not a number");
            return false;
        }
        if (number < static_cast<double>(std::numeric_limits<T>::min())
            || number >= std::ldexp(1.0, std::numeric_limits<T>::digits)) {
            detail::failArgument(frame, index, "is out of range");
            return false;
        }
        out = static_cast<T>(number);
        return true;
    } else {
        static_assert(!sizeof(T), "this parameter type cannot be passed from the script");
    }
}

// Hands `result` to the script as the call's value.
template <class T>
void convertResult(CallFrame& frame, T&& result)
{
    using D = std::remove_cvref_t<T>;
    if constexpr (std::same_as<D, bool>)
        detail::writeBoolean(frame, result);
    else if constexpr (std::is_arithmetic_v<D>)
        detail::writeNumber(frame, static_cast<double>(result));
    else if constexpr (std::same_as<D, std::string>)
        detail::writeString(frame, result);
    else if constexpr (IsOptional<D>::value) {
        if (result)
            convertResult(frame, *std::forward<T>(result));
        else
            detail::writeValue(frame, foundation::Value());
    } else
        detail::writeValue(frame, detail::toResultValue(std::forward<T>(result)));
}

} // namespace runtime
