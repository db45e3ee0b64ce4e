#pragma once
// Script functions the engine calls straight into native code: objects made
// with JSObjectMakeFunctionWithCallback, whose native side (a NativeCallee) is
// found in a table of the script context keyed by the function object. No
// per-object private data and no std::function lie between the script's call
// and the callee, which makes these the cheapest native functions the engine
// offers; module methods use them.
//
// A function the engine collects leaves its entry until the context ends; an
// address the engine reuses for a new function takes over the entry.
//
// Threading: script thread only. The table is made and destroyed with its
// context on the script thread; a callee must not refer to anything that dies
// before the context.

#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace runtime {

class NativeCallee {
public:
    virtual ~NativeCallee() = default;
    // Answers the call's result, or sets *exception and answers null. A C++
    // exception that escapes reaches the script as an Error naming the function
    // (a RangeError for exhausted memory).
    virtual JSValueRef call(JSContextRef ctx, JSObjectRef thisObject, std::span<const JSValueRef> arguments,
                            JSValueRef* exception) = 0;
};

class CallbackFunctionTable {
public:
    explicit CallbackFunctionTable(JSGlobalContextRef context);
    ~CallbackFunctionTable();
    CallbackFunctionTable(const CallbackFunctionTable&) = delete;
    CallbackFunctionTable& operator=(const CallbackFunctionTable&) = delete;

    // A function object with Function.prototype and the given `name` whose calls run `callee`.
    JSObjectRef make(std::string_view name, std::unique_ptr<NativeCallee> callee);

private:
    struct Entry {
        std::string name;
        std::unique_ptr<NativeCallee> callee;
    };

    static JSValueRef dispatch(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t count,
                               const JSValueRef arguments[], JSValueRef* exception);
    static CallbackFunctionTable* find(JSContextRef ctx);

    JSGlobalContextRef context_;
    std::unordered_map<JSObjectRef, Entry> entries_;
};

} // namespace runtime
