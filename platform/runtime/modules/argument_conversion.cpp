// The engine side of argument_conversion.h. Numbers and booleans are read and
// written as immediate values where the engine's encoding was verified, else
// straight through the engine after a type check; every other kind goes through
// the value conversion, which bounds its size and hands back what the script's
// own code throws.
#include "platform/runtime/modules/argument_conversion.h"

#include "platform/runtime/engine/immediate_values.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/script_callback_holder.h"
#include "platform/runtime/engine/value_conversion.h"
#include "platform/runtime/modules/call_frame.h"

#include <optional>
#include <type_traits>

namespace runtime {

// Both Integer and Real read "a number"; the trailing return is reached only by a kind value
// outside the listed enumerators.
const char* describeKind(const foundation::Value& value)
{
    using Kind = foundation::Value::Kind;
    switch (value.kind()) {
    case Kind::Null:
        return "null";
    case Kind::Boolean:
        return "a boolean";
    case Kind::Integer:
    case Kind::Real:
        return "a number";
    case Kind::String:
        return "a string";
    case Kind::Bytes:
        return "binary data";
    case Kind::Date:
        return "a Date";
    case Kind::Array:
        return "an array";
    case Kind::Dictionary:
        return "an object";
    }
    return "an unknown value";
}

namespace detail {

namespace {

// Records the failure, of which the frame keeps only the first, and answers false so that callers
// can return this directly.
bool refuse(CallFrame& frame, std::size_t index, std::string reason)
{
    frame.fail({index, std::move(reason)});
    return false;
}

// Refuses argument `index`, of `kind`, for a parameter of kind `expected`.
bool refuseKind(CallFrame& frame, std::size_t index, ScriptKind kind, const char* expected)
{
    // Null and undefined get one message whatever was expected; otherwise, for example, a string
    // for "a number" gives "must be a number, not a string".
    if (kind == ScriptKind::Undefined || kind == ScriptKind::Null)
        return refuse(frame, index, "must not be null");
    return refuse(frame, index, std::string("must be ") + expected + ", not " + describe(kind));
}

bool readNumber(CallFrame& frame, std::size_t index, const char* expected, double& out)
{
    JSContextRef ctx = frame.context();
    JSValueRef value = frame.argument(index);
    // The immediate path is tried only when the engine's encoding was verified for this context;
    // when it yields no number, the value falls through to the checked engine path.
    if (const ImmediateValues* fast = ImmediateValues::verified(ctx))
        if (std::optional<double> number = fast->readNumber(value)) {
            out = *number;
            return true;
        }
    if (!JSValueIsNumber(ctx, value))
        return refuseKind(frame, index, scriptKindOf(ctx, value), expected);
    out = JSValueToNumber(ctx, value, nullptr); // a primitive: no script code runs
    return true;
}

// The native form of a converted value, of the kind T stands for.
template <class T>
auto nativeOf(foundation::Value& value)
{
    // The caller dereferences the result, so this is used only after the script kind matched T;
    // the last branch serves foundation::Bytes.
    if constexpr (std::is_same_v<T, std::string>)
        return value.asString();
    else if constexpr (std::is_same_v<T, foundation::Dictionary>)
        return value.asDictionary();
    else if constexpr (std::is_same_v<T, foundation::Array>)
        return value.asArray();
    else if constexpr (std::is_same_v<T, foundation::Date>)
        return value.asDate();
    else
        return value.asBytes();
}

// A value of `kind`, converted and moved into `out`.
template <class T>
bool readConverted(CallFrame& frame, std::size_t index, ScriptKind kind, const char* expected, T& out)
{
    // Checking the kind first gives a specific message and keeps a mismatched value, such as an
    // object passed for an array, from being converted at all, so none of its getters run.
    ScriptKind actual = scriptKindOf(frame.context(), frame.argument(index));
    if (actual != kind)
        return refuseKind(frame, index, actual, expected);
    foundation::Value native;
    // The conversion still goes through the foundation::Value overload, which bounds its size and
    // passes on what the script throws.
    if (!readArgument(frame, index, native))
        return false;
    // Moves the contents out of the converted value instead of copying them.
    out = std::move(*nativeOf<T>(native));
    return true;
}

} // namespace

bool readArgument(CallFrame& frame, std::size_t index, double& out)
{
    return readNumber(frame, index, "a number", out);
}

bool readIntegerArgument(CallFrame& frame, std::size_t index, double& out)
{
    return readNumber(frame, index, "an integer", out);
}

bool readArgument(CallFrame& frame, std::size_t index, bool& out)
{
    JSContextRef ctx = frame.context();
    JSValueRef value = frame.argument(index);
    if (const ImmediateValues* fast = ImmediateValues::verified(ctx))
        if (std::optional<bool> boolean = fast->readBoolean(value)) {
            out = *boolean;
            return true;
        }
    if (!JSValueIsBoolean(ctx, value))
        return refuseKind(frame, index, scriptKindOf(ctx, value), "a boolean");
    out = JSValueToBoolean(ctx, value);
    return true;
}

bool readArgument(CallFrame& frame, std::size_t index, std::string& out)
{
    return readConverted(frame, index, ScriptKind::String, "a string", out);
}

bool readArgument(CallFrame& frame, std::size_t index, foundation::Dictionary& out)
{
    return readConverted(frame, index, ScriptKind::Object, "an object", out);
}

bool readArgument(CallFrame& frame, std::size_t index, foundation::Array& out)
{
    return readConverted(frame, index, ScriptKind::Array, "an array", out);
}

bool readArgument(CallFrame& frame, std::size_t index, foundation::Date& out)
{
    return readConverted(frame, index, ScriptKind::Date, "a Date", out);
}

bool readArgument(CallFrame& frame, std::size_t index, foundation::Bytes& out)
{
    return readConverted(frame, index, ScriptKind::Bytes, "a Uint8Array or ArrayBuffer", out);
}

bool readArgument(CallFrame& frame, std::size_t index, foundation::Value& out)
{
    JSValueRef exception = nullptr;
    // `exception` receives a value only when the conversion fails with kConversionThrew.
    auto native = toNativeValue(frame.context(), frame.argument(index), &exception);
    if (!native) {
        const foundation::Error& error = native.error();
        CallFailure failure{index, "cannot convert: " + error.localizedDescription()};
        // An oversized value surfaces as a RangeError; every other conversion failure keeps the
        // CallFailure default, TypeError.
        if (error.code() == kConversionTooLarge)
            failure.errorName = "RangeError";
        // With the script's own exception attached, throwFailure hands it back unchanged instead
        // of building a new error.
        if (error.code() == kConversionThrew)
            failure.exception = exception;
        frame.fail(std::move(failure));
        return false;
    }
    out = std::move(native).value();
    return true;
}

bool readArgument(CallFrame& frame, std::size_t index, ScriptCallback& out)
{
    JSContextRef ctx = frame.context();
    JSValueRef value = frame.argument(index);
    ScriptKind kind = scriptKindOf(ctx, value);
    if (kind != ScriptKind::Function)
        return refuse(frame, index,
                      kind == ScriptKind::Undefined || kind == ScriptKind::Null ? "must not be null"
                                                                                 : "must be a function");
    // A Function kind is an object, so the cast only drops const; the holder is made from the
    // frame's script context and the function object.
    out = ScriptCallback::Holder::make(frame.script(), const_cast<JSObjectRef>(value));
    return true;
}

// Reads the engine type only, so no script code runs; an index past the last argument reads as
// undefined and counts as absent.
bool isAbsentArgument(CallFrame& frame, std::size_t index)
{
    JSType type = JSValueGetType(frame.context(), frame.argument(index));
    return type == kJSTypeUndefined || type == kJSTypeNull;
}

// Takes the CallFailure defaults: a TypeError with no script exception.
void failArgument(CallFrame& frame, std::size_t index, const char* reason)
{
    frame.fail({index, reason});
}

// Each write replaces any earlier result; CallFrame::result answers undefined when none was set.
void writeNumber(CallFrame& frame, double result)
{
    frame.setResult(makeNumber(frame.context(), result));
}

void writeBoolean(CallFrame& frame, bool result)
{
    frame.setResult(makeBoolean(frame.context(), result));
}

void writeString(CallFrame& frame, const std::string& result)
{
    frame.setResult(makeString(frame.context(), result));
}

// Runs the full conversion back to the script, so Bytes arrive as a Uint8Array and a Dictionary as
// a plain object.
void writeValue(CallFrame& frame, const foundation::Value& result)
{
    frame.setResult(toScriptValue(frame.context(), result));
}

void failResult(CallFrame& frame, const std::string& reason)
{
    // With no argument index, throwFailure puts the reason straight after the call name.
    frame.fail({std::nullopt, reason});
}

} // namespace detail

} // namespace runtime
