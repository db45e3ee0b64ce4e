#pragma once
// Runtime-internal: a new script promise with the callbacks that settle it, as
// PromiseCallbacks::make() answers them.
//
// Threading: script thread only (the promise is an engine value).

#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/modules/promise.h"

#include <JavaScriptCore/JavaScript.h>

namespace runtime {

struct PromiseCallbacks::NewPromise {
    JSObjectRef promise;
    PromiseCallbacks callbacks;
};

} // namespace runtime
