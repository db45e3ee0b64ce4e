#pragma once
// Runtime-internal: the script side of a ScriptCallback, the handle of its
// script function in the context.
//
// Threading: make() on the script thread; call() and the destructor on any
// thread (both post to the script thread).

#include "platform/foundation/value.h"
#include "platform/runtime/engine/script_callback.h"
#include "platform/runtime/engine/script_context.h"

#include <memory>

namespace runtime {

class ScriptCallback::Holder {
public:
    // Script thread: a callback that holds `function` until its last copy is gone.
    static ScriptCallback make(ScriptContext& script, JSObjectRef function);

    Holder(std::shared_ptr<ScriptGate> gate, ScriptContext::HandleId function);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool call(foundation::Array arguments) const;

private:
    std::shared_ptr<ScriptGate> gate_;
    ScriptContext::HandleId function_;
};

} // namespace runtime
