/*
 * Creates the engine context with its base globals and is the one path for calling into script,
 * reporting exceptions and keeping native handles to script values. Members are built in
 * declaration order: the owned context first, then the callback-function table, the promise table
 * (which runs its own prelude) and the timers, all against it. The constructor body then opens the
 * gate and has the engine prelude install the globals through a native object that carries write
 * and reportError. The handle table hands out 64-bit ids whose upper half is the slot's generation
 * and whose lower half is its index, so a stale id never matches a reused slot.
 */
#include "platform/runtime/engine/script_context.h"

#include "platform/runtime/engine/script_gate.h"
#include "platform/runtime/engine/script_output.h"
#include "platform/runtime/engine/script_prelude.h"
#include "platform/runtime/engine/script_thread.h"
#include "platform/runtime/engine/value_conversion.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace runtime {

void exitOnFatalError(const std::string&)
{
    // _Exit() does not flush stdio buffers, so pending output is pushed out first.
    std::fflush(stdout);
    std::fflush(stderr);
    // Not exit(): other threads are still running and static destructors would race them.
    std::_Exit(1);
}

ScriptContext::OwnedContext::OwnedContext() : ref(JSGlobalContextCreate(nullptr)) {}

ScriptContext::OwnedContext::~OwnedContext()
{
    // The last reference to the context's group: the engine finalises every
    // object here, on this thread, which destroys the host functions' state.
    JSGlobalContextRelease(ref);
}

// Initialisation follows declaration order, not this list, so context_ and onFatal_ are already
// set when promises_ runs its prelude and may call fatal().
ScriptContext::ScriptContext(ScriptThread& thread, std::shared_ptr<ScriptGate> gate, FatalErrorHandler onFatal)
    : thread_(thread)
    , gate_(std::move(gate))
    , onFatal_(std::move(onFatal))
    , context_(owned_.ref)
    , callbackFunctions_(context_)
    , promises_(*this)
    , timers_(*this, thread.ioContext())
{
    assert(thread_.isCurrent());
    gate_->open(*this);
    installBaseGlobals();
}

ScriptContext::~ScriptContext()
{
    assert(thread_.isCurrent());
    // From here on, drained work is dropped instead of running against a context that is being
    // destroyed.
    gate_->detach();
}

void ScriptContext::installBaseGlobals()
{
    JSObjectRef native = JSObjectMake(context_, nullptr, nullptr);
    setProperty(context_, native, "write",
                makeFunction("write", [](JSContextRef ctx, JSObjectRef, std::span<const JSValueRef> arguments,
                                         JSValueRef*) -> JSValueRef {
                    // write(stream, text): stream 2 goes to standard error and any other number to
                    // standard output; calls with other argument counts are ignored.
                    if (arguments.size() == 2) {
                        auto stream = JSValueToNumber(ctx, arguments[0], nullptr) == 2 ? OutputStream::Error
                                                                                        : OutputStream::Standard;
                        writeLine(stream, toUtf8(ctx, arguments[1]));
                    }
                    return nullptr;
                }));
    setProperty(context_, native, "reportError",
                makeFunction("reportError", [this](JSContextRef, JSObjectRef, std::span<const JSValueRef> arguments,
                                                   JSValueRef*) -> JSValueRef {
                    if (!arguments.empty())
                        reportException(arguments[0]);
                    return nullptr;
                }));

    JSValueRef exception = nullptr;
    // The engine prelude must evaluate to an object, which is then called once with the native
    // object as its only argument.
    JSValueRef install = evaluate(prelude::kEngine, "parvoxen://prelude/engine.js", &exception);
    if (!install || !JSValueIsObject(context_, install)) {
        fatal("the engine prelude did not load", exception);
        return;
    }
    JSValueRef argument = native;
    call(const_cast<JSObjectRef>(install), nullptr, std::span(&argument, 1));
    // Timers are installed only after the prelude has run.
    timers_.install();
}

void ScriptContext::setGlobal(std::string_view name, JSValueRef value)
{
    setProperty(context_, global(), name, value);
}

JSObjectRef ScriptContext::makeFunction(std::string_view name, HostFunction function)
{
    return makeHostFunction(context_, name, std::move(function));
}

JSObjectRef ScriptContext::makeCallbackFunction(std::string_view name, std::unique_ptr<NativeCallee> callee)
{
    return callbackFunctions_.make(name, std::move(callee));
}

JSValueRef ScriptContext::call(JSObjectRef function, JSObjectRef thisObject, std::span<const JSValueRef> arguments)
{
    JSValueRef exception = nullptr;
    JSValueRef result =
        JSObjectCallAsFunction(context_, function, thisObject, arguments.size(), arguments.data(), &exception);
    if (exception) {
        reportException(exception);
        return nullptr;
    }
    return result;
}

JSValueRef ScriptContext::evaluate(std::string_view source, std::string_view sourceURL, JSValueRef* exception)
{
    JSString script(source);
    JSString url(sourceURL);
    // JSString releases both strings at scope end, after the evaluation has finished.
    return JSEvaluateScript(context_, script, nullptr, url, 1, exception);
}

std::string ScriptContext::describe(JSValueRef exception) const
{
    std::string text = toUtf8(context_, exception);
    if (!JSValueIsObject(context_, exception))
        return text;
    JSValueRef stack = getProperty(context_, const_cast<JSObjectRef>(exception), "stack");
    if (!JSValueIsString(context_, stack))
        return text;
    std::istringstream frames(toUtf8(context_, stack));
    for (std::string frame; std::getline(frames, frame);)
        if (!frame.empty())
            text += "\n    at " + frame;
    return text;
}

void ScriptContext::reportException(JSValueRef exception) const
{
    writeLine(OutputStream::Error, "Uncaught " + describe(exception));
}

void ScriptContext::fatal(std::string_view what, JSValueRef exception) const
{
    std::string report = "Fatal error: " + std::string(what);
    if (exception)
        report += ": " + describe(exception);
    writeLine(OutputStream::Error, report);
    // The handler is optional; without one, fatal() only writes the report.
    if (onFatal_)
        onFatal_(report);
}

ScriptContext::HandleId ScriptContext::retain(JSValueRef value)
{
    std::uint32_t index = 0;
    // A freed slot is reused before the vector grows, and the slot keeps the generation it had at
    // its last release.
    if (freeHandles_.empty()) {
        index = static_cast<std::uint32_t>(handles_.size());
        handles_.emplace_back();
    } else {
        index = freeHandles_.back();
        freeHandles_.pop_back();
    }
    Handle& handle = handles_[index];
    handle.value = ProtectedValue(context_, value);
    ++retainedCount_;
    // For example, slot 3 on its first use (generation 1) gives the id 0x100000003.
    return (HandleId{handle.generation} << 32) | index;
}

const ScriptContext::Handle* ScriptContext::findHandle(HandleId id) const
{
    const auto index = static_cast<std::uint32_t>(id);
    // A mismatched generation means the id was released, even if the slot now holds another value.
    if (index >= handles_.size() || handles_[index].generation != id >> 32)
        return nullptr;
    return &handles_[index];
}

JSValueRef ScriptContext::retained(HandleId id) const
{
    const Handle* handle = findHandle(id);
    return handle ? handle->value.get() : nullptr;
}

void ScriptContext::release(HandleId id)
{
    if (!findHandle(id))
        return;
    const auto index = static_cast<std::uint32_t>(id);
    Handle& handle = handles_[index];
    // After the bump, the old id 0x100000003 no longer matches slot 3, which now has generation 2.
    handle.value.reset();
    --retainedCount_;
    // A slot whose generations have run out is retired rather than reused.
    if (++handle.generation != 0)
        freeHandles_.push_back(index);
}

void ScriptContext::setEventDispatcher(JSObjectRef dispatcher)
{
    eventDispatcher_ = ProtectedValue(context_, dispatcher);
}

void ScriptContext::dispatchEvent(std::string_view moduleName, std::string_view eventName,
                                  const foundation::Dictionary& body)
{
    JSObjectRef dispatcher = eventDispatcher_.object();
    if (!dispatcher)
        return;
    // Kept on the stack, where the engine finds them while the next one is made.
    JSValueRef arguments[3];
    // Arguments are passed in the order module name, event name, then body.
    arguments[0] = makeString(context_, moduleName);
    arguments[1] = makeString(context_, eventName);
    arguments[2] = toScriptObject(context_, body);
    // An exception thrown by a listener is reported by call(), and the script runs on.
    call(dispatcher, nullptr, arguments);
}

} // namespace runtime
