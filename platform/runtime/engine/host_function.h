#pragma once
// Native functions the script can call: a callable engine object that owns a
// C++ function and destroys it when the engine collects the object.
//
// Threading: script thread only. The C++ function runs on the script thread, is
// destroyed there (when collected, or when the context is released) and must not
// capture anything that dies before the context.

#include <JavaScriptCore/JavaScript.h>

#include <functional>
#include <span>
#include <string_view>

namespace runtime {

// Answers the call's result, or sets *exception and answers null (or undefined).
// A C++ exception that escapes it reaches the script as an Error naming the
// function (a RangeError for exhausted memory).
using HostFunction = std::function<JSValueRef(JSContextRef ctx, JSObjectRef thisObject,
                                              std::span<const JSValueRef> arguments,
                                              JSValueRef* exception)>;

// A function object with Function.prototype and the given `name`.
JSObjectRef makeHostFunction(JSContextRef ctx, std::string_view name, HostFunction function);

} // namespace runtime
