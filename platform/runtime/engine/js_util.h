#pragma once
// Thin RAII and helpers over the JavaScriptCore C API.
//
// Threading: script thread only, like every engine call.

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>
#include <utility>

namespace runtime {

// An owned engine string.
class JSString {
public:
    // Invalid UTF-8 becomes U+FFFD; embedded NULs are kept.
    explicit JSString(std::string_view utf8);
    static JSString adopt(JSStringRef string) { return JSString(string); }
    ~JSString();

    JSString(JSString&& other) noexcept : string_(std::exchange(other.string_, nullptr)) {}
    JSString& operator=(JSString&&) = delete;
    JSString(const JSString&) = delete;

    JSStringRef get() const { return string_; }
    operator JSStringRef() const { return string_; }

private:
    explicit JSString(JSStringRef string) : string_(string) {}
    JSStringRef string_;
};

// UTF-8 of an engine string; lone surrogates become U+FFFD.
std::string toUtf8(JSStringRef string);
// ToString of any value, as the script would see it; an exception thrown by the
// conversion gives a placeholder instead.
std::string toUtf8(JSContextRef ctx, JSValueRef value);

JSValueRef makeString(JSContextRef ctx, std::string_view utf8);

// Property access by name. getProperty answers undefined when reading throws.
JSValueRef getProperty(JSContextRef ctx, JSObjectRef object, std::string_view name);
void setProperty(JSContextRef ctx, JSObjectRef object, std::string_view name, JSValueRef value,
                 JSPropertyAttributes attributes = kJSPropertyAttributeNone);

// A new error object from one of the global constructors ("Error", "TypeError", ...).
JSObjectRef makeError(JSContextRef ctx, std::string_view constructorName, std::string_view message);

// A value kept alive against garbage collection while this handle lives.
// Must be destroyed on the script thread, before its context is released.
class ProtectedValue {
public:
    ProtectedValue() = default;
    ProtectedValue(JSContextRef ctx, JSValueRef value);
    ~ProtectedValue() { reset(); }

    ProtectedValue(ProtectedValue&& other) noexcept
        : ctx_(std::exchange(other.ctx_, nullptr)), value_(std::exchange(other.value_, nullptr)) {}
    ProtectedValue& operator=(ProtectedValue&& other) noexcept;
    ProtectedValue(const ProtectedValue&) = delete;
    ProtectedValue& operator=(const ProtectedValue&) = delete;

    JSValueRef get() const { return value_; }
    // The value as an object; null when it is not one.
    JSObjectRef object() const;
    explicit operator bool() const { return value_ != nullptr; }
    void reset();

private:
    JSContextRef ctx_ = nullptr;
    JSValueRef value_ = nullptr;
};

} // namespace runtime
