#pragma once
// The way in to the script engine for every other thread: posts work that needs
// the ScriptContext to the script thread while the runtime lives. Native handles
// that outlive the runtime (promise callbacks, script callbacks, module links)
// share the gate; once it is closed their work is dropped, and so are the
// module calls still queued on their method queues (ModuleEntry::enqueue).
//
// Threading: post(), close() and isClosed() from any thread; open() and
// detach() on the script thread, by the ScriptContext as it is made and
// destroyed. The gate is held by shared_ptr: the runtime and every handle
// that may post.

#include <functional>
#include <mutex>

namespace runtime {

class ScriptContext;
class ScriptThread;

class ScriptGate {
public:
    using Work = std::function<void(ScriptContext&)>;

    explicit ScriptGate(ScriptThread& thread);

    // Queues `work` for the script thread. Answers false, dropping it, once closed.
    bool post(Work work);

    // Script thread: work runs against `context` from now on.
    void open(ScriptContext& context);
    // Script thread: the context is going away; queued work is dropped from now on.
    void detach();
    // Refuses work from now on. Work queued before still runs (before the runtime's
    // teardown, which the thread runs last).
    void close();
    // Whether close() has been called: the runtime has ended.
    bool isClosed() const;

private:
    mutable std::mutex mutex_;
    ScriptThread* thread_; // null once closed
    ScriptContext* context_ = nullptr; // script thread only
};

} // namespace runtime
