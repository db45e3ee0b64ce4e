#include "platform/runtime/engine/script_gate.h"

#include "platform/runtime/engine/script_thread.h"

namespace runtime {

ScriptGate::ScriptGate(ScriptThread& thread) : thread_(&thread) {}

bool ScriptGate::post(Work work)
{
    std::lock_guard lock(mutex_);
    if (!thread_)
        return false;
    // The runtime keeps the gate alive until its thread has been joined, so the
    // queued item may refer to it.
    return thread_->post([this, work = std::move(work)] {
        if (context_)
            work(*context_);
    });
}

void ScriptGate::open(ScriptContext& context)
{
    context_ = &context;
}

void ScriptGate::detach()
{
    context_ = nullptr;
}

void ScriptGate::close()
{
    std::lock_guard lock(mutex_);
    thread_ = nullptr;
}

bool ScriptGate::isClosed() const
{
    std::lock_guard lock(mutex_);
    return thread_ == nullptr;
}

} // namespace runtime
