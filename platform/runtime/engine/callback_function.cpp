#include "platform/runtime/engine/callback_function.h"

#include "platform/runtime/engine/js_util.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

namespace runtime {

namespace {

// The tables of the contexts that live on this thread: nearly always one, as a
// context belongs to its script thread alone.
thread_local std::vector<CallbackFunctionTable*> threadTables;

} // namespace

CallbackFunctionTable::CallbackFunctionTable(JSGlobalContextRef context) : context_(context)
{
    threadTables.push_back(this);
}

CallbackFunctionTable::~CallbackFunctionTable()
{
    std::erase(threadTables, this);
}

CallbackFunctionTable* CallbackFunctionTable::find(JSContextRef ctx)
{
    // The engine hands a callback its function's global context.
    for (CallbackFunctionTable* table : threadTables)
        if (table->context_ == ctx)
            return table;
    JSGlobalContextRef global = JSContextGetGlobalContext(ctx);
    for (CallbackFunctionTable* table : threadTables)
        if (table->context_ == global)
            return table;
    return nullptr;
}

JSObjectRef CallbackFunctionTable::make(std::string_view name, std::unique_ptr<NativeCallee> callee)
{
    JSString engineName(name);
    JSObjectRef function = JSObjectMakeFunctionWithCallback(context_, engineName, dispatch);
    entries_.insert_or_assign(function, Entry{std::string(name), std::move(callee)});
    return function;
}

JSValueRef CallbackFunctionTable::dispatch(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                                           size_t count, const JSValueRef arguments[], JSValueRef* exception)
{
    CallbackFunctionTable* table = find(ctx);
    Entry* found = nullptr;
    if (table)
        if (auto it = table->entries_.find(function); it != table->entries_.end())
            found = &it->second;
    if (!found) {
        *exception = makeError(ctx, "Error", "this native function is no longer available");
        return JSValueMakeUndefined(ctx);
    }
    Entry& entry = *found;
    // A C++ exception must not unwind through the engine's frames: it would end
    // the process. What escapes a callee becomes a script exception instead.
    try {
        JSValueRef result = entry.callee->call(ctx, thisObject, std::span(arguments, count), exception);
        return result ? result : JSValueMakeUndefined(ctx);
    } catch (const std::bad_alloc&) {
        *exception = makeError(ctx, "RangeError", entry.name + ": out of memory");
    } catch (const std::exception& error) {
        *exception = makeError(ctx, "Error", entry.name + " failed: " + error.what());
    } catch (...) {
        *exception = makeError(ctx, "Error", entry.name + " failed");
    }
    return JSValueMakeUndefined(ctx);
}

} // namespace runtime
