#pragma once
// The script engine: one JavaScriptCore context on the script thread, with the
// globals every bundle may rely on (console, timers, queueMicrotask, global).
//
// Promise jobs run whenever the outermost engine call returns: the engine drains
// its microtask queue when it releases its lock, so every entry from native code
// (evaluate, call, any API call) leaves no job behind.
//
// An exception that escapes a call made through call() is reported, with its
// stack, on standard error and the script runs on. fatal() reports and then
// hands the report to the fatal-error handler (the host's exits with status 1).
//
// Threading: everything here belongs to the script thread, including
// construction and destruction. The extension points for modules that bind
// themselves directly (setGlobal, makeFunction, call, the handle table and the
// value conversions in value_conversion.h) have the same rule.

#include "platform/foundation/value.h"
#include "platform/runtime/engine/callback_function.h"
#include "platform/runtime/engine/host_function.h"
#include "platform/runtime/engine/js_util.h"
#include "platform/runtime/engine/promise_table.h"
#include "platform/runtime/engine/timers.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

class ScriptGate;
class ScriptThread;

// Receives the report (message and stack) of a fatal script error, after it has
// been written to standard error. Called on the script thread.
using FatalErrorHandler = std::function<void(const std::string& report)>;
// The program's handler: flushes the standard streams and ends the process with status 1.
void exitOnFatalError(const std::string& report);

class ScriptContext {
public:
    using HandleId = std::uint64_t;

    // Opens `gate` to this context for as long as it lives.
    ScriptContext(ScriptThread& thread, std::shared_ptr<ScriptGate> gate, FatalErrorHandler onFatal);
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    JSGlobalContextRef context() const { return context_; }
    JSObjectRef global() const { return JSContextGetGlobalObject(context_); }
    ScriptThread& thread() const { return thread_; }
    // The way back in from other threads, for handles that outlive this call
    // (ScriptCallback, PromiseCallbacks).
    const std::shared_ptr<ScriptGate>& gate() const { return gate_; }

    void setGlobal(std::string_view name, JSValueRef value);
    JSObjectRef makeFunction(std::string_view name, HostFunction function);
    // A function that calls `callee` with no wrapper between (callback_function.h);
    // for the calls the script makes most, such as module methods.
    JSObjectRef makeCallbackFunction(std::string_view name, std::unique_ptr<NativeCallee> callee);

    // Calls `function`; an exception is reported and answers null.
    JSValueRef call(JSObjectRef function, JSObjectRef thisObject, std::span<const JSValueRef> arguments);
    // Runs `source`; answers its value, or null with *exception set.
    JSValueRef evaluate(std::string_view source, std::string_view sourceURL, JSValueRef* exception);

    // "TypeError: message" followed by the stack, one frame a line.
    std::string describe(JSValueRef exception) const;
    // A later error: written to standard error; the script runs on.
    void reportException(JSValueRef exception) const;
    // Writes "Fatal error: <what>" (and the exception, if any), then calls the handler.
    void fatal(std::string_view what, JSValueRef exception = nullptr) const;

    // Values held for native handles that live on other threads (callbacks,
    // module objects), in generation-numbered slots: slots are reused, ids never
    // are, and a released id answers null.
    HandleId retain(JSValueRef value);
    JSValueRef retained(HandleId id) const;
    void release(HandleId id);
    std::size_t retainedCount() const { return retainedCount_; }

    TimerQueue& timers() { return timers_; }
    // The promises native calls have handed the script.
    PromiseTable& promises() { return promises_; }

    // The event channel: `dispatcher(moduleName, eventName, body)` hands an event
    // to the script's listeners. Set once by the runtime's prelude.
    void setEventDispatcher(JSObjectRef dispatcher);
    // Converts `body` and calls the dispatcher; does nothing before one is set.
    void dispatchEvent(std::string_view moduleName, std::string_view eventName, const foundation::Dictionary& body);

private:
    struct OwnedContext {
        JSGlobalContextRef ref;
        OwnedContext();
        ~OwnedContext();
    };

    void installBaseGlobals();

    ScriptThread& thread_;
    std::shared_ptr<ScriptGate> gate_;
    FatalErrorHandler onFatal_;
    // Declared first so that it is released last, after every value held below.
    OwnedContext owned_;
    JSGlobalContextRef context_;
    CallbackFunctionTable callbackFunctions_;
    PromiseTable promises_;
    struct Handle {
        ProtectedValue value;
        std::uint32_t generation = 1; // the id's upper half; bumped on release
    };
    const Handle* findHandle(HandleId id) const;
    std::vector<Handle> handles_;
    std::vector<std::uint32_t> freeHandles_; // indices of released slots
    std::size_t retainedCount_ = 0;
    ProtectedValue eventDispatcher_;
    TimerQueue timers_;
};

} // namespace runtime
