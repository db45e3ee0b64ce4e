/*
 * Converts values in both directions between the JavaScriptCore C API and foundation::Value.
 * toNativeValue runs a ToNative walker. The walker classifies each value with scriptKindOf and
 * converts it recursively. Every converted byte is charged against a budget of kMaxConvertedBytes,
 * and the walker tracks the current ancestors (to catch cycles and depth) and the current path
 * (for error messages). Any failure travels as a thrown Failure and comes back as an Error in
 * kConversionErrorDomain. When script code threw, the script exception is also handed out.
 * toScriptValue rebuilds script values recursively and routes dictionary keys through setMember.
 */
#include "platform/runtime/engine/value_conversion.h"

#include "platform/runtime/engine/immediate_values.h"
#include "platform/runtime/engine/js_util.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace runtime {

using foundation::Value;

namespace {

// A number becomes an integer only up to this magnitude: 9007199254740992 stays Integer, while
// 9007199254740994 becomes Real.
constexpr double kMaxSafeInteger = 9007199254740992.0; // 2^53

// Carried by a C++ exception from fail() up to toNativeValue, which turns it into a
// foundation::Error.
struct Failure {
    ConversionErrorCode code;
    std::string message;
};

// Examples: 3.0 gives Integer 3 and 2.5 gives Real. -0 stays Real, so its sign survives the trip
// back through toScriptValue. NaN and the infinities fail isfinite, so they stay Real.
Value numberValue(double d)
{
    bool integral = std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kMaxSafeInteger
                    && !(d == 0 && std::signbit(d));
    if (integral)
        return static_cast<std::int64_t>(d);
    return d;
}

// How the elements of a typed array other than the byte arrays are stored.
struct ElementFormat {
    std::size_t size;
    // Reads one element at `at`. `size` is the stride between elements in bytes.
    double (*load)(const std::uint8_t* at);
};

template <class T>
double load(const std::uint8_t* at)
{
    T element;
    // memcpy reads the element whatever the alignment of `at`.
    std::memcpy(&element, at, sizeof element);
    return static_cast<double>(element);
}

// The two unsigned byte types are absent because scriptKindOf classes them as Bytes. Any other
// type, such as the BigInt arrays, falls to nullopt, which typedArray reports.
std::optional<ElementFormat> numericFormat(JSTypedArrayType type)
{
    switch (type) {
    case kJSTypedArrayTypeInt8Array:
        return ElementFormat{1, load<std::int8_t>};
    case kJSTypedArrayTypeInt16Array:
        return ElementFormat{2, load<std::int16_t>};
    case kJSTypedArrayTypeInt32Array:
        return ElementFormat{4, load<std::int32_t>};
    case kJSTypedArrayTypeUint16Array:
        return ElementFormat{2, load<std::uint16_t>};
    case kJSTypedArrayTypeUint32Array:
        return ElementFormat{4, load<std::uint32_t>};
    case kJSTypedArrayTypeFloat32Array:
        return ElementFormat{4, load<float>};
    case kJSTypedArrayTypeFloat64Array:
        return ElementFormat{8, load<double>};
    default:
        return std::nullopt;
    }
}

// Serves one top-level conversion. remaining_, ancestors_ and path_ are shared by the whole tree.
class ToNative {
public:
    explicit ToNative(JSContextRef ctx) : ctx_(ctx) {}

    // Throws Failure; the path is kept for the message.
    Value convert(JSValueRef value)
    {
        // Each value costs sizeof(Value) before anything else, so even an array of nulls uses up
        // the budget.
        charge(sizeof(Value));
        ScriptKind kind = scriptKindOf(ctx_, value);
        auto* object = const_cast<JSObjectRef>(value);
        switch (kind) {
        case ScriptKind::Undefined:
        case ScriptKind::Null:
            // An undefined array element becomes null. Undefined dictionary members are skipped
            // before they reach this point.
            return nullptr;
        case ScriptKind::Boolean:
            return JSValueToBoolean(ctx_, value);
        case ScriptKind::Number: // a primitive: converting it runs no script code
            return numberValue(JSValueToNumber(ctx_, value, nullptr));
        case ScriptKind::String:
            return string(value);
        case ScriptKind::Symbol:
        case ScriptKind::BigInt:
        case ScriptKind::Function:
            // Falls through to fail() below. Example message: "the value at .a[2] is a function".
            break;
        case ScriptKind::Date:
            return date(object);
        case ScriptKind::Bytes:
            return bytes(object);
        case ScriptKind::Array:
        case ScriptKind::Object:
            return nested(object, kind);
        }
        fail(kConversionUnsupported, std::string("is ") + describe(kind));
    }

    // What the script threw, when the conversion failed with kConversionThrew.
    JSValueRef thrown() const { return thrown_; }

private:
    Value string(JSValueRef value)
    {
        // Charged by the string's length in UTF-16 code units before it is converted to UTF-8.
        JSString text = JSString::adopt(JSValueToStringCopy(ctx_, value, nullptr)); // a primitive
        charge(JSStringGetLength(text));
        return toUtf8(text.get());
    }

    Value date(JSObjectRef object)
    {
        JSValueRef exception = nullptr;
        double milliseconds = JSValueToNumber(ctx_, object, &exception); // runs the date's valueOf
        if (exception)
            threw(exception);
        // Milliseconds become seconds: 1500 gives 1.5.
        return foundation::Date{milliseconds / 1000.0};
    }

    Value bytes(JSObjectRef object)
    {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        // An ArrayBuffer is copied whole. A view contributes only its window: a Uint8Array of
        // length 8 at offset 4 in a 16-byte buffer copies bytes 4 to 11.
        if (JSValueGetTypedArrayType(ctx_, object, nullptr) == kJSTypedArrayTypeArrayBuffer) {
            data = static_cast<const std::uint8_t*>(JSObjectGetArrayBufferBytesPtr(ctx_, object, nullptr));
            size = JSObjectGetArrayBufferByteLength(ctx_, object, nullptr);
        } else {
            // The pointer is to the start of the underlying buffer, not of this view.
            auto* base = static_cast<const std::uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx_, object, nullptr));
            data = base ? base + JSObjectGetTypedArrayByteOffset(ctx_, object, nullptr) : nullptr;
            size = JSObjectGetTypedArrayByteLength(ctx_, object, nullptr);
        }
        foundation::Bytes out;
        // A null pointer or a zero size gives empty Bytes and charges nothing.
        if (data && size) {
            charge(size);
            out.data.assign(data, data + size);
        }
        return out;
    }

    Value nested(JSObjectRef object, ScriptKind kind)
    {
        // Only the current chain is searched, so the same object appearing as two siblings
        // converts twice instead of failing. The chain is capped at kMaxDepth, which bounds the
        // search.
        for (JSObjectRef ancestor : ancestors_)
            if (ancestor == object)
                fail(kConversionUnsupported, "is part of a cycle");
        // Once kMaxDepth objects are already on the chain, one more level of nesting fails.
        if (ancestors_.size() >= static_cast<std::size_t>(kMaxDepth))
            fail(kConversionUnsupported, "is nested too deeply");
        ancestors_.push_back(object);
        Value result = kind == ScriptKind::Array ? array(object) : dictionary(object);
        // Popping lets sibling branches convert the same object. On a throw the pop is skipped,
        // but the converter is discarded anyway.
        ancestors_.pop_back();
        return result;
    }

    Value array(JSObjectRef object)
    {
        // Typed arrays other than the byte arrays arrive here classed as Array.
        JSTypedArrayType type = JSValueGetTypedArrayType(ctx_, object, nullptr);
        if (type != kJSTypedArrayTypeNone)
            return typedArray(object, type);

        JSValueRef exception = nullptr;
        // This is an ordinary property read, so a Proxy trap or getter can run and throw.
        JSValueRef lengthValue = JSObjectGetProperty(ctx_, object, JSString("length"), &exception);
        if (exception)
            threw(exception);
        double length = JSValueToNumber(ctx_, lengthValue, &exception);
        if (exception)
            threw(exception);
        // NaN, a negative number or an oversized length becomes 0: a length reported as -1 gives
        // an empty array.
        if (!(length >= 0 && length <= UINT32_MAX)) // an array's own length always is
            length = 0;
        auto count = static_cast<unsigned>(length);
        // Checked before reserve(), so a huge length fails before any allocation.
        checkLength(count);
        foundation::Array out;
        out.reserve(count);
        for (unsigned index = 0; index < count; ++index) {
            // Pushed before the element is read, so an error names it: "the value at [3].name is a
            // symbol".
            path_.emplace_back(std::size_t{index});
            JSValueRef element = JSObjectGetPropertyAtIndex(ctx_, object, index, &exception);
            if (exception)
                threw(exception);
            out.push_back(convert(element));
            path_.pop_back();
        }
        return out;
    }

    // Read from the buffer: a "length" property the script defined changes nothing.
    Value typedArray(JSObjectRef object, JSTypedArrayType type)
    {
        std::optional<ElementFormat> format = numericFormat(type);
        if (!format)
            fail(kConversionUnsupported, "is a typed array of BigInts");
        auto* base = static_cast<const std::uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx_, object, nullptr));
        std::size_t count = base ? JSObjectGetTypedArrayLength(ctx_, object, nullptr) : 0;
        checkLength(count);
        // The whole cost is charged up front because these elements never pass through convert().
        charge(count * sizeof(Value));
        const std::uint8_t* at = base ? base + JSObjectGetTypedArrayByteOffset(ctx_, object, nullptr) : nullptr;
        foundation::Array out;
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i, at += format->size)
            out.push_back(numberValue(format->load(at)));
        return out;
    }

    Value dictionary(JSObjectRef object)
    {
        JSObjectRef members = ownMembers(object);
        JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx_, members);
        struct Release {
            JSPropertyNameArrayRef names;
            ~Release() { JSPropertyNameArrayRelease(names); }
        } release{names};
        std::size_t count = JSPropertyNameArrayGetCount(names);
        // Each member's value counts itself when it is converted.
        constexpr std::size_t kEntryOverhead = sizeof(foundation::Dictionary::Entry) - sizeof(Value);
        // The division form avoids overflow in count * kEntryOverhead.
        if (count > remaining_ / kEntryOverhead)
            fail(kConversionTooLarge,
                 "has " + std::to_string(count) + " members: the converted value would exceed " + limit());
        charge(count * kEntryOverhead);
        std::vector<foundation::Dictionary::Entry> entries;
        entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
            std::string key = toUtf8(name);
            charge(key.size());
            // A data member of an object without prototype: reading it runs no script code.
            JSValueRef member = JSObjectGetProperty(ctx_, members, name, nullptr);
            // Undefined members are dropped: {a: undefined, b: 1} converts to just b.
            if (!member || JSValueIsUndefined(ctx_, member))
                continue;
            // The view points into `key`, which is moved into entries only after the pop, so the
            // path never holds a dangling view.
            path_.emplace_back(std::string_view(key));
            Value converted = convert(member);
            path_.pop_back();
            entries.emplace_back(std::move(key), std::move(converted));
        }
        // Own keys are unique: the constructor indexes them in linear time.
        return foundation::Dictionary(std::move(entries));
    }

    // A copy, without prototype, of the object's own enumerable members: each is
    // read once here, where the getters and Proxy traps run.
    JSObjectRef ownMembers(JSObjectRef object)
    {
        // Built once per converter and reused for every object in the tree.
        if (!copyMembers_) {
            // Syntax only, no global: a script that replaced Object's functions changes nothing.
            JSString parameter("object");
            JSString body("return {__proto__: null, ...object};");
            JSStringRef parameters[] = {parameter.get()};
            copyMembers_ = ProtectedValue(ctx_, JSObjectMakeFunction(ctx_, nullptr, 1, parameters, body, nullptr, 1,
                                                                     nullptr));
        }
        JSValueRef exception = nullptr;
        JSValueRef argument = object;
        // Getters and Proxy traps run in this call. A throw there fails the conversion with
        // kConversionThrew.
        JSValueRef copy = JSObjectCallAsFunction(ctx_, copyMembers_.object(), nullptr, 1, &argument, &exception);
        if (exception)
            threw(exception);
        if (!copy || !JSValueIsObject(ctx_, copy))
            fail(kConversionUnsupported, "could not be read");
        return const_cast<JSObjectRef>(copy);
    }

    void checkLength(std::size_t count)
    {
        // The division form avoids overflow in count * sizeof(Value).
        if (count > remaining_ / sizeof(Value))
            fail(kConversionTooLarge,
                 "has " + std::to_string(count) + " elements: the converted value would exceed " + limit());
    }

    // Counts `size` bytes of native data against kMaxConvertedBytes.
    void charge(std::size_t size)
    {
        // Compared before subtracting, so remaining_ never wraps below zero.
        if (size > remaining_)
            fail(kConversionTooLarge, "would make the converted value exceed " + limit());
        remaining_ -= size;
    }

    [[noreturn]] void threw(JSValueRef exception)
    {
        // Kept so that toNativeValue can pass the script's exception to its caller.
        thrown_ = exception;
        fail(kConversionThrew, "could not be read");
    }

    [[noreturn]] void fail(ConversionErrorCode code, const std::string& what)
    {
        std::string where;
        // Example: a path of 2 then "name" renders as "[2].name", giving "the value at [2].name is
        // a symbol". An empty path gives "the value is a symbol".
        for (const auto& step : path_) {
            if (const auto* index = std::get_if<std::size_t>(&step))
                where += '[' + std::to_string(*index) + ']';
            else
                where += '.' + std::string(std::get<std::string_view>(step));
        }
        throw Failure{code, "the value" + (where.empty() ? std::string() : " at " + where) + ' ' + what};
    }

    // Whole MiB, rounded down by the shift.
    static std::string limit() { return std::to_string(kMaxConvertedBytes >> 20) + " MiB"; }

    JSContextRef ctx_;
    std::size_t remaining_ = kMaxConvertedBytes;
    // The objects currently being converted, from the root down. Used for the cycle and depth
    // checks.
    std::vector<JSObjectRef> ancestors_;
    // Indexes and keys; a key points into the string that its member is converted beside.
    std::vector<std::variant<std::size_t, std::string_view>> path_;
    ProtectedValue copyMembers_;
    JSValueRef thrown_ = nullptr;
};

// Sets an ordinary enumerable, writable, configurable own member, even when the key is
// "__proto__".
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

// Functions are tested first, then Date, then typed arrays. ArrayBuffer, Uint8Array and
// Uint8ClampedArray count as Bytes, and other typed arrays as Array. Only objects with no typed
// array type reach the JSValueIsArray test.
ScriptKind scriptKindOf(JSContextRef ctx, JSValueRef value)
{
    switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined:
        return ScriptKind::Undefined;
    case kJSTypeNull:
        return ScriptKind::Null;
    case kJSTypeBoolean:
        return ScriptKind::Boolean;
    case kJSTypeNumber:
        return ScriptKind::Number;
    case kJSTypeString:
        return ScriptKind::String;
    case kJSTypeSymbol:
        return ScriptKind::Symbol;
    case kJSTypeBigInt:
        return ScriptKind::BigInt;
    case kJSTypeObject:
        break;
    }
    auto* object = const_cast<JSObjectRef>(value);
    if (JSObjectIsFunction(ctx, object))
        return ScriptKind::Function;
    if (JSValueIsDate(ctx, object))
        return ScriptKind::Date;
    switch (JSValueGetTypedArrayType(ctx, object, nullptr)) {
    case kJSTypedArrayTypeArrayBuffer:
    case kJSTypedArrayTypeUint8Array:
    case kJSTypedArrayTypeUint8ClampedArray:
        return ScriptKind::Bytes;
    case kJSTypedArrayTypeNone:
        return JSValueIsArray(ctx, object) ? ScriptKind::Array : ScriptKind::Object;
    default:
        return ScriptKind::Array;
    }
}

// Completes messages of the form "... is a function".
const char* describe(ScriptKind kind)
{
    switch (kind) {
    case ScriptKind::Undefined:
        return "undefined";
    case ScriptKind::Null:
        return "null";
    case ScriptKind::Boolean:
        return "a boolean";
    case ScriptKind::Number:
        return "a number";
    case ScriptKind::String:
        return "a string";
    case ScriptKind::Symbol:
        return "a symbol";
    case ScriptKind::BigInt:
        return "a BigInt";
    case ScriptKind::Function:
        return "a function";
    case ScriptKind::Date:
        return "a Date";
    case ScriptKind::Bytes:
        return "binary data";
    case ScriptKind::Array:
        return "an array";
    case ScriptKind::Object:
        return "an object";
    }
    // Reached only for a value outside the enum.
    return "an unknown value";
}

foundation::Result<Value> toNativeValue(JSContextRef ctx, JSValueRef value, JSValueRef* exception)
{
    // On the stack, where the engine keeps what the converter holds alive.
    ToNative converter(ctx);
    try {
        return converter.convert(value);
    } catch (const Failure& failure) {
        // Only failures where script code threw set *exception; budget, cycle and unsupported-kind
        // failures leave it untouched.
        if (exception && converter.thrown())
            *exception = converter.thrown();
        return foundation::Error::withDescription(kConversionErrorDomain, failure.code, failure.message);
    }
}

JSObjectRef toScriptObject(JSContextRef ctx, const foundation::Dictionary& dictionary)
{
    // A fresh ordinary object. setMember keeps a "__proto__" key from changing its prototype.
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
        return makeBoolean(ctx, *value.asBool());
    case Value::Kind::Integer:
        // Integers produced by numberValue stay within 2^53, so they convert back to the same
        // number.
        return makeNumber(ctx, static_cast<double>(*value.asInteger()));
    case Value::Kind::Real:
        return makeNumber(ctx, *value.asReal());
    case Value::Kind::String:
        return makeString(ctx, *value.asString());
    case Value::Kind::Bytes: {
        const auto& data = value.asBytes()->data;
        // Bytes always come back as a Uint8Array, so an ArrayBuffer sent the other way returns as
        // a Uint8Array.
        JSObjectRef array = JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeUint8Array, data.size(), nullptr);
        // Skipped for empty data, where there are no bytes to copy.
        if (!data.empty())
            std::memcpy(JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr), data.data(), data.size());
        return array;
    }
    case Value::Kind::Date: {
        // Seconds become milliseconds: 1.5 gives 1500.
        JSValueRef milliseconds = JSValueMakeNumber(ctx, value.asDate()->secondsSince1970 * 1000.0);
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
    // Reached only for a kind outside the enum.
    return JSValueMakeNull(ctx);
}

} // namespace runtime

