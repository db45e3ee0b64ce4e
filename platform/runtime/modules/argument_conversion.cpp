#include "platform/runtime/modules/argument_conversion.h"

#include "platform/runtime/engine/js_util.h"

namespace runtime {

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

void throwArgumentFailure(JSContextRef ctx, const ArgumentFailure& failure, std::string_view message,
                          JSValueRef* exception)
{
    *exception = failure.exception ? failure.exception : makeError(ctx, failure.errorName, message);
}

namespace detail {

ArgumentFailure conversionFailure(const foundation::Error& error, JSValueRef exception)
{
    ArgumentFailure failure{"cannot convert: " + error.localizedDescription()};
    if (error.code() == kConversionTooLarge)
        failure.errorName = "RangeError";
    if (error.code() == kConversionThrew)
        failure.exception = exception;
    return failure;
}

} // namespace detail

} // namespace runtime
