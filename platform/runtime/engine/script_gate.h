#pragma once
// The way in to the script engine for every other thread: queues work that
// needs the ScriptContext for the script thread while the runtime lives. Native
// handles that outlive the runtime (promise callbacks, script callbacks, module
// links) share the gate; once it is closed their work is dropped, and so are the
// module calls still queued on their method queues (ModuleEntry::enqueue).
//
// Work waits in one queue, in the order it was posted. A single script-thread
// item drains it, round after round while work keeps arriving, and is posted
// only when none is queued or running, so a burst of work costs one wake-up of
// the script thread.
// Each piece of work is its own outermost engine call: promise jobs run after it.
//
// Threading: post(), close() and isClosed() from any thread; open() and
// detach() on the script thread, by the ScriptContext as it is made and
// destroyed. The gate is held by shared_ptr: the runtime and every handle
// that may post.

#include <atomic>
#include <functional>
#include <mutex>

namespace runtime {

class ScriptContext;
class ScriptThread;

class ScriptGate {
public:
    using Work = std::function<void(ScriptContext&)>;

    // Work that its owner queues without an allocation per post (a promise's
    // settlement). For each accepted post exactly one of run() (script thread)
    // or drop() (any thread: the context is gone) is called, once.
    class Item {
    public:
        virtual void run(ScriptContext& script) = 0;
        virtual void drop() = 0;

    protected:
        ~Item() = default;

    private:
        friend class ScriptGate;
        Item* next_ = nullptr; // guarded by the gate's mutex_ while queued
    };

    explicit ScriptGate(ScriptThread& thread);
    // Drops what is still queued.
    ~ScriptGate();
    ScriptGate(const ScriptGate&) = delete;
    ScriptGate& operator=(const ScriptGate&) = delete;

    // Queues `work` for the script thread. Answers false, dropping it, once closed.
    bool post(Work work);
    // Queues `item`. Answers false once closed: the item was not taken, and
    // neither run() nor drop() will be called.
    bool post(Item& item);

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
    // Script thread: runs (or drops) what is queued until the queue is empty.
    void drain();

    // Rounds of a drain before it lets the thread's other work run.
    static constexpr int kRoundsPerTurn = 16;

    std::mutex mutex_;
    ScriptThread* thread_;   // guarded by mutex_; null once closed
    Item* first_ = nullptr;  // guarded by mutex_: the queue, oldest first
    Item* last_ = nullptr;   // guarded by mutex_
    bool draining_ = false;  // guarded by mutex_: a drain is posted or running
    std::atomic<bool> closed_{false}; // asked for every module call
    ScriptContext* context_ = nullptr; // script thread only
};

} // namespace runtime
