/*
 * Converts JavaScriptCore values into foundation::Value trees and back again. ToNative walks a
 * script value recursively and switches on its engine type. Objects go to byte, array or
 * dictionary conversion, while a stack of ancestor objects catches cycles and bounds the depth,
 * and a list of "[i]" and ".key" pieces records where a failure happened. A failure throws
 * Failure, which toNativeValue catches and turns into an error in this domain with code 1. In the
 * other direction, toScriptValue and toScriptObject recurse through arrays and dictionaries, and
 * each dictionary member is written through setMember.
 */
#include "platform/runtime/value_conversion.h"

#include "platform/runtime/js_util.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace runtime {

using foundation::Value;

namespace {

constexpr const char* kDomain = "ScriptValueConversion";
// Integers up to 2^53 in magnitude are exact in a double, so converting them to int64 loses
// nothing.
constexpr double kMaxSafeInteger = 9007199254740992.0; // 2^53

// Thrown only by fail(), and caught only by toNativeValue, so it never leaves this file; the
// message already contains the path.
struct Failure {
    std::string message;
};

class ToNative {
public:
    explicit ToNative(JSContextRef ctx) : ctx_(ctx) {}

    // Throws Failure; the path is kept for the message.
    Value convert(JSValueRef value)
    {
        // Undefined and null both become Null; dictionary() drops undefined members before they
        // reach this switch.
        switch (JSValueGetType(ctx_, value)) {
        case kJSTypeUndefined:
        case kJSTypeNull:
            return nullptr;
        case kJSTypeBoolean:
            return JSValueToBoolean(ctx_, value);
        case kJSTypeNumber:
            return number(JSValueToNumber(ctx_, value, nullptr));
        case kJSTypeString: {
            JSString string = JSString::adopt(JSValueToStringCopy(ctx_, value, nullptr));
            return toUtf8(string.get());
        }
        case kJSTypeSymbol:
            // fail() is [[noreturn]], so these cases need no break or return.
            fail("is a symbol");
        case kJSTypeBigInt:
            fail("is a BigInt");
        case kJSTypeObject:
            return object(const_cast<JSObjectRef>(value));
        }
        // Reached only for a type outside the cases above; fail() throws, so no return follows.
        fail("has an unknown type");
    }

private:
    static Value number(double d)
    {
        // Examples: 3.0 gives Integer 3; 2.5, NaN, Infinity and 1e300 stay Real; -0.0 passes trunc
        // but is kept Real so its sign survives.
        bool integral = std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kMaxSafeInteger
                        && !(d == 0 && std::signbit(d));
        if (integral)
            return static_cast<std::int64_t>(d);
        return d;
    }

    // Functions are rejected first, then dates and byte buffers are handled as leaves. Only arrays
    // and plain objects reach the cycle and depth checks below.
    Value object(JSObjectRef object)
    {
        if (JSObjectIsFunction(ctx_, object))
            fail("is a function");
        // A Date's numeric value is in milliseconds, and Date is in seconds: 1500 ms becomes 1.5.
        // toScriptValue multiplies by 1000 on the way back.
        if (JSValueIsDate(ctx_, object))
            return foundation::Date{JSValueToNumber(ctx_, object, nullptr) / 1000.0};

        JSTypedArrayType typedType = JSValueGetTypedArrayType(ctx_, object, nullptr);
        if (typedType == kJSTypedArrayTypeArrayBuffer)
            return bytes(static_cast<const std::uint8_t*>(JSObjectGetArrayBufferBytesPtr(ctx_, object, nullptr)),
                         JSObjectGetArrayBufferByteLength(ctx_, object, nullptr));
        if (typedType == kJSTypedArrayTypeUint8Array || typedType == kJSTypedArrayTypeUint8ClampedArray) {
            // The pointer is to the start of the underlying buffer, not of this view.
            auto* base = static_cast<const std::uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx_, object, nullptr));
            std::size_t offset = JSObjectGetTypedArrayByteOffset(ctx_, object, nullptr);
            // Example: a view over bytes 4 to 9 of a 16-byte buffer has offset 4 and length 6, so
            // base+4 through base+9 are copied. A null base yields empty Bytes.
            return bytes(base ? base + offset : nullptr, JSObjectGetTypedArrayByteLength(ctx_, object, nullptr));
        }

        // Only the objects on the current path are checked. An object shared by two siblings
        // converts twice, and only an object that contains itself fails.
        for (JSObjectRef ancestor : ancestors_)
            if (ancestor == object)
                fail("is part of a cycle");
        // At most kMaxDepth (512) containers may be open at once; the next nested one fails. If a
        // Failure is thrown, this push is never undone, but the ToNative instance is then
        // discarded.
        if (ancestors_.size() >= static_cast<std::size_t>(kMaxDepth))
            fail("is nested too deeply");
        ancestors_.push_back(object);
        // Arrays and typed arrays other than the two byte kinds go through array(), which reads
        // "length" and the indices. Every other object becomes a dictionary.
        Value result = (JSValueIsArray(ctx_, object) || typedType != kJSTypedArrayTypeNone) ? array(object)
                                                                                           : dictionary(object);
        ancestors_.pop_back();
        return result;
    }

    // A null pointer or a zero size yields empty Bytes.
    static Value bytes(const std::uint8_t* data, std::size_t size)
    {
        foundation::Bytes out;
        if (data && size)
            out.data.assign(data, data + size);
        return out;
    }

    Value array(JSObjectRef object)
    {
        double length = JSValueToNumber(ctx_, getProperty(ctx_, object, "length"), nullptr);
        // The negated test also catches NaN, for example an undefined "length", and treats it like
        // a negative length as 0.
        if (!(length >= 0))
            length = 0;
        foundation::Array out;
        out.reserve(static_cast<std::size_t>(length));
        // A hole reads as undefined, which convert() turns into Null.
        for (unsigned index = 0; index < length; ++index) {
            JSValueRef exception = nullptr;
            JSValueRef element = JSObjectGetPropertyAtIndex(ctx_, object, index, &exception);
            // The index is pushed before the exception check so that the failure message already
            // names it, as in ".items[2]".
            path_.push_back('[' + std::to_string(index) + ']');
            if (exception)
                fail("could not be read");
            out.push_back(convert(element));
            path_.pop_back();
        }
        return out;
    }

    Value dictionary(JSObjectRef object)
    {
        foundation::Dictionary out;
        JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx_, object);
        // Releases the name array on every exit from this function, including when fail() throws.
        struct Release {
            JSPropertyNameArrayRef names;
            ~Release() { JSPropertyNameArrayRelease(names); }
        } release{names};
        std::size_t count = JSPropertyNameArrayGetCount(names);
        for (std::size_t i = 0; i < count; ++i) {
            JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
            std::string key = toUtf8(name);
            JSValueRef exception = nullptr;
            JSValueRef member = JSObjectGetProperty(ctx_, object, name, &exception);
            path_.push_back('.' + key);
            if (exception)
                fail("could not be read");
            // Undefined members are left out instead of becoming Null.
            if (!JSValueIsUndefined(ctx_, member))
                out.set(key, convert(member));
            path_.pop_back();
        }
        return out;
    }

    // Joins the path pieces: ".items" and "[2]" give "the value at .items[2] is a function". At
    // the top level, with no path, it gives "the value is a symbol".
    [[noreturn]] void fail(const std::string& what)
    {
        std::string where;
        for (const auto& piece : path_)
            where += piece;
        throw Failure{"the value" + (where.empty() ? std::string() : " at " + where) + ' ' + what};
    }

    JSContextRef ctx_;
    std::vector<JSObjectRef> ancestors_;
    std::vector<std::string> path_;
};

// Ordinary keys are set directly. Only "__proto__" goes through Object.defineProperty, with an
// enumerable, writable and configurable data descriptor, so it becomes an own property.
void setMember(JSContextRef ctx, JSObjectRef object, const std::string& key, JSValueRef value)
{
    if (key != "__proto__") {
        setProperty(ctx, object, key, value);
        return;
    }
    // Assigning "__proto__" would replace the prototype; define an own member instead.
    JSObjectRef objectConstructor =
        JSValueToObject(ctx, getProperty(ctx, JSContextGetGlobalObject(ctx), "Object"), nullptr);
    JSValueRef defineProperty = getProperty(ctx, objectConstructor, "defineProperty");
    JSObjectRef descriptor = JSObjectMake(ctx, nullptr, nullptr);
    setProperty(ctx, descriptor, "value", value);
    setProperty(ctx, descriptor, "enumerable", JSValueMakeBoolean(ctx, true));
    setProperty(ctx, descriptor, "writable", JSValueMakeBoolean(ctx, true));
    setProperty(ctx, descriptor, "configurable", JSValueMakeBoolean(ctx, true));
    JSValueRef arguments[] = {object, makeString(ctx, key), descriptor};
    JSObjectCallAsFunction(ctx, const_cast<JSObjectRef>(defineProperty), nullptr, 3, arguments, nullptr);
}

} // namespace

foundation::Result<Value> toNativeValue(JSContextRef ctx, JSValueRef value)
{
    try {
        // A fresh ToNative per call means the ancestor stack and the path start empty.
        return ToNative(ctx).convert(value);
    } catch (const Failure& failure) {
        return foundation::Error::withDescription(kDomain, 1, failure.message);
    }
}

JSObjectRef toScriptObject(JSContextRef ctx, const foundation::Dictionary& dictionary)
{
    // A plain object with the default class. Its members are added in the dictionary's iteration
    // order.
    JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
    for (const auto& [key, member] : dictionary)
        setMember(ctx, object, key, toScriptValue(ctx, member));
    return object;
}

JSValueRef toScriptValue(JSContextRef ctx, const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return JSValueMakeNull(ctx);
    case Value::Kind::Boolean:
        return JSValueMakeBoolean(ctx, *value.asBool());
    case Value::Kind::Integer:
        // Integers beyond 2^53 in magnitude are rounded by the conversion to double.
        return JSValueMakeNumber(ctx, static_cast<double>(*value.asInteger()));
    case Value::Kind::Real:
        return JSValueMakeNumber(ctx, *value.asReal());
    case Value::Kind::String:
        return makeString(ctx, *value.asString());
    case Value::Kind::Bytes: {
        const auto& data = value.asBytes()->data;
        // A new Uint8Array of the same length receives a copy of the bytes; the copy is skipped
        // when there are none.
        JSObjectRef array = JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeUint8Array, data.size(), nullptr);
        if (!data.empty())
            std::memcpy(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr), data.data(), data.size());
        return array;
    }
    case Value::Kind::Date: {
        JSValueRef milliseconds = JSValueMakeNumber(ctx, value.asDate()->secondsSince1970 * 1000.0);
        // With one numeric argument this builds a Date from milliseconds, like new Date(ms).
        return JSObjectMakeDate(ctx, 1, &milliseconds, nullptr);
    }
    case Value::Kind::Array: {
        JSObjectRef array = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
        unsigned index = 0;
        for (const auto& element : *value.asArray())
            JSObjectSetPropertyAtIndex(ctx, array, index++, toScriptValue(ctx, element), nullptr);
        return array;
    }
    case Value::Kind::Dictionary:
        return toScriptObject(ctx, *value.asDictionary());
    }
    // Fallback for a kind outside the switch.
    return JSValueMakeNull(ctx);
}

} // namespace runtime

