/*
 * Maps a value's kind to the noun phrase used in conversion messages such as "must be a string,
 * not null"; Integer and Real both read "a number".
 */
#include "platform/runtime/argument_conversion.h"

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

} // namespace runtime
