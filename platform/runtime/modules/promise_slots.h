#pragma once
// Making a script promise and the callbacks that settle it. Internal to the
// runtime: modules see only promise.h.
//
// A pending promise holds one id of the script context's promise table; the id
// is released on the script thread once the promise is settled, or once every
// copy of its callbacks is gone unsettled. Settlements reach the script through
// the runtime's ScriptGate, in the order they were made, without an allocation
// of their own.
//
// Threading: makePromise() on the script thread.

#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/modules/promise.h"

#include <memory>
#include <string>

namespace runtime {

// The callbacks that settle the promise of `id`, reserved in the script's
// promise table, which now settles or releases it only through them.
// `callName` ("Module.method") names the call in log lines.
PromiseCallbacks makePromise(ScriptContext& script, PromiseTable::Id id, std::shared_ptr<const std::string> callName);

} // namespace runtime
