#pragma once
// The promises native calls hand the script. A promise's resolve and reject
// functions stay on the script side, in one array that only this table's two
// script functions reach; the native side holds an index into it. So a pending
// promise costs the engine no protected value of its own (the collector walks
// every protected value on each collection), and settling one is a single call
// into the script.
//
// A promise method is a script function made by makePromiseFunction(): it calls
// the native function with its own arguments, which reserves an id and answers
// it; the script function then makes the promise and keeps its callbacks under
// that id. What the native function throws reaches the caller unchanged, before
// any promise is made.
//
// Each settle() is its own outermost engine call, so the promise jobs of one
// settlement run before the next settlement.
//
// Threading: script thread only, made and destroyed with its ScriptContext.

#include "platform/runtime/engine/js_util.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace runtime {

class ScriptContext;

class PromiseTable {
public:
    using Id = std::uint32_t;
    enum class Outcome { Resolve = 0, Reject = 1, Release = 2 };

    // Loads the two script functions into `script`'s context; fatal if they do not load.
    explicit PromiseTable(ScriptContext& script);
    PromiseTable(const PromiseTable&) = delete;
    PromiseTable& operator=(const PromiseTable&) = delete;

    // A script function named `name` that calls `native`, which must answer an
    // id from reserve(), and answers that id's new promise. Null, with the
    // exception reported, if it cannot be made.
    JSObjectRef makePromiseFunction(JSObjectRef native, std::string_view name);

    // An id for the promise the current call is about to make. Each id is
    // settled, or released, exactly once; ids are reused after that.
    Id reserve();
    // The script value of `id`, for the native function to answer.
    JSValueRef scriptValue(Id id) const;

    // Resolves or rejects `id`'s promise with `value`, or (Release) only forgets
    // its callbacks; an exception the script throws meanwhile is reported. The
    // id is free again afterwards.
    void settle(Id id, Outcome outcome, JSValueRef value);

    // Promises reserved and not yet settled or released.
    std::size_t pendingCount() const { return pending_; }

private:
    ScriptContext& script_;
    ProtectedValue makeFunction_;
    ProtectedValue settle_;
    JSObjectRef settleFunction_ = nullptr; // settle_, checked once
    std::vector<Id> free_;
    Id next_ = 0;
    std::size_t pending_ = 0;
};

} // namespace runtime
