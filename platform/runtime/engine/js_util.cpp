/*
 * Wraps the engine's string, property, error and protection calls. Text crosses between UTF-8 and
 * the engine's UTF-16 through ICU, and malformed sequences become U+FFFD. JSString owns a
 * JSStringRef and releases it. ProtectedValue keeps one value protected from collection until it
 * is reset or reassigned.
 */
#include "platform/runtime/engine/js_util.h"

#include <unicode/ustring.h>

#include <vector>

namespace runtime {

namespace {

constexpr UChar32 kReplacement = 0xFFFD;

JSStringRef createString(std::string_view utf8)
{
    // UTF-16 never needs more units than the UTF-8 has bytes, so size + 1 covers any input and
    // leaves room for a terminator.
    std::vector<UChar> utf16(utf8.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), kReplacement, nullptr, &status);
    // On failure the string is made empty rather than partly converted.
    if (U_FAILURE(status))
        length = 0;
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(utf16.data()),
                                        static_cast<size_t>(length));
}

} // namespace

JSString::JSString(std::string_view utf8) : string_(createString(utf8)) {}

JSString::~JSString()
{
    if (string_)
        JSStringRelease(string_);
}

std::string toUtf8(JSStringRef string)
{
    auto length = static_cast<int32_t>(JSStringGetLength(string));
    if (length == 0)
        return {};
    const auto* chars = reinterpret_cast<const UChar*>(JSStringGetCharactersPtr(string));
    // Each UTF-16 unit becomes at most three UTF-8 bytes, and a surrogate pair's two units become
    // four, so length * 3 always suffices; for example, 2 units need at most 6 bytes.
    std::string out(static_cast<std::size_t>(length) * 3, '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, chars, length,
                       kReplacement, nullptr, &status);
    out.resize(U_FAILURE(status) ? 0 : static_cast<std::size_t>(written));
    return out;
}

std::string toUtf8(JSContextRef ctx, JSValueRef value)
{
    JSValueRef exception = nullptr;
    JSStringRef string = JSValueToStringCopy(ctx, value, &exception);
    // A value whose conversion to a string throws gives no string; the exception is dropped and a
    // fixed placeholder answers instead.
    if (!string)
        return "<value that cannot be shown as text>";
    JSString owned = JSString::adopt(string);
    return toUtf8(owned.get());
}

JSValueRef makeString(JSContextRef ctx, std::string_view utf8)
{
    JSString string(utf8);
    return JSValueMakeString(ctx, string);
}

JSValueRef getProperty(JSContextRef ctx, JSObjectRef object, std::string_view name)
{
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(ctx, object, JSString(name), &exception);
    // A getter that throws reads as undefined, and the exception is discarded.
    return exception || !value ? JSValueMakeUndefined(ctx) : value;
}

void setProperty(JSContextRef ctx, JSObjectRef object, std::string_view name, JSValueRef value,
                 JSPropertyAttributes attributes)
{
    JSObjectSetProperty(ctx, object, JSString(name), value, attributes, nullptr);
}

JSObjectRef makeError(JSContextRef ctx, std::string_view constructorName, std::string_view message)
{
    JSValueRef argument = makeString(ctx, message);
    JSValueRef constructor = getProperty(ctx, JSContextGetGlobalObject(ctx), constructorName);
    // Falls back to a plain Error when the named constructor is missing, is not an object, or
    // throws while constructing.
    if (JSValueIsObject(ctx, constructor)) {
        JSObjectRef error = JSObjectCallAsConstructor(ctx, const_cast<JSObjectRef>(constructor), 1,
                                                      &argument, nullptr);
        if (error)
            return error;
    }
    return JSObjectMakeError(ctx, 1, &argument, nullptr);
}

ProtectedValue::ProtectedValue(JSContextRef ctx, JSValueRef value) : ctx_(ctx), value_(value)
{
    JSValueProtect(ctx_, value_);
}

ProtectedValue& ProtectedValue::operator=(ProtectedValue&& other) noexcept
{
    if (this != &other) {
        // Unprotects the value held before taking over the other's, and leaves the other empty so
        // its reset does nothing.
        reset();
        ctx_ = std::exchange(other.ctx_, nullptr);
        value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
}

JSObjectRef ProtectedValue::object() const
{
    return value_ && JSValueIsObject(ctx_, value_) ? const_cast<JSObjectRef>(value_) : nullptr;
}

void ProtectedValue::reset()
{
    if (value_)
        JSValueUnprotect(ctx_, value_);
    ctx_ = nullptr;
    value_ = nullptr;
}

} // namespace runtime
