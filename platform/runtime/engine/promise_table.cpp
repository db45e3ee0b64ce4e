/*
 * Loads a prelude script that must evaluate to a two-element array, a maker of promise functions
 * and a settle function, and keeps both protected for the table's life. Native code takes an id
 * with reserve(), hands it to the script through scriptValue(), and later finishes it with one
 * settle() call into the script. Ids come back from a free list before new ones are minted, and
 * pending_ counts ids reserved and not yet settled. If the prelude fails, both stored functions
 * stay empty and makePromiseFunction() and settle() skip the script.
 */
#include "platform/runtime/engine/promise_table.h"

#include "platform/runtime/engine/immediate_values.h"
#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/engine/script_prelude.h"

#include <array>
#include <cassert>

namespace runtime {

PromiseTable::PromiseTable(ScriptContext& script) : script_(script)
{
    JSContextRef ctx = script.context();
    JSValueRef exception = nullptr;
    JSValueRef functions = script.evaluate(prelude::kPromises, "parvoxen://prelude/promises.js", &exception);
    // Anything other than an array, including a null result when evaluation threw, goes to fatal()
    // with that exception.
    JSObjectRef pair = functions && JSValueIsArray(ctx, functions) ? JSValueToObject(ctx, functions, nullptr) : nullptr;
    if (!pair) {
        script.fatal("the promise prelude did not load", exception);
        return;
    }
    // Element 0 is the maker and element 1 the settler; read failures are ignored, so a missing
    // element is simply not an object.
    makeFunction_ = ProtectedValue(ctx, JSObjectGetPropertyAtIndex(ctx, pair, 0, nullptr));
    settle_ = ProtectedValue(ctx, JSObjectGetPropertyAtIndex(ctx, pair, 1, nullptr));
    // object() answers null for a non-object, so settle() needs only this pointer check.
    settleFunction_ = settle_.object();
}

JSObjectRef PromiseTable::makePromiseFunction(JSObjectRef native, std::string_view name)
{
    std::array<JSValueRef, 2> arguments{native, makeString(script_.context(), name)};
    JSObjectRef make = makeFunction_.object();
    // call() reports a throw from the maker and answers null, which turns into a null function
    // here.
    JSValueRef function = make ? script_.call(make, nullptr, arguments) : nullptr;
    return function ? JSValueToObject(script_.context(), function, nullptr) : nullptr;
}

PromiseTable::Id PromiseTable::reserve()
{
    // Reused ids count as pending too: reserve gives 0, reserve gives 1, settle(0), and the next
    // reserve gives 0 again.
    ++pending_;
    if (free_.empty())
        return next_++;
    Id id = free_.back();
    free_.pop_back();
    return id;
}

JSValueRef PromiseTable::scriptValue(Id id) const
{
    return makeNumber(script_.context(), id);
}

void PromiseTable::settle(Id id, Outcome outcome, JSValueRef value)
{
    // Checks only that the id was minted and that some promise is pending, not that this
    // particular id is.
    assert(id < next_ && pending_ > 0);
    JSContextRef ctx = script_.context();
    // The script receives the id, the outcome as 0, 1 or 2 (the enum's values), and undefined in
    // place of a null value.
    std::array<JSValueRef, 3> arguments{scriptValue(id), makeNumber(ctx, static_cast<int>(outcome)),
                                        value ? value : JSValueMakeUndefined(ctx)};
    if (settleFunction_)
        script_.call(settleFunction_, nullptr, arguments);
    // The id is freed even when the settle function is missing or threw.
    free_.push_back(id);
    --pending_;
}

} // namespace runtime
