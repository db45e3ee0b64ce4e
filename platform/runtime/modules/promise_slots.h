#pragma once
// Making a script promise and the callbacks that settle it. Internal to the
// runtime: modules see only promise.h.
//
// A pending promise holds one slot of the script context's handle table, with
// its resolve and reject functions; the slot is released on the script thread
// once the promise is settled, or once every copy of its callbacks is gone
// unsettled. Settlements reach the script through the runtime's ScriptGate, in
// the order they were made, without an allocation of their own.
//
// Threading: makePromise() on the script thread.

#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/modules/promise.h"

#include <memory>
#include <string>
#include <utility>

namespace runtime {

// A new promise and its callbacks. `callName` ("Module.method") names the call
// in log lines.
std::pair<JSObjectRef, PromiseCallbacks> makePromise(ScriptContext& script,
                                                     std::shared_ptr<const std::string> callName);

} // namespace runtime
