#include "platform/runtime/engine/script_gate.h"

#include "platform/runtime/engine/script_thread.h"

#include <utility>

namespace runtime {

namespace {

// Work posted as a function: one allocation, freed where it runs or is dropped.
class FunctionItem final : public ScriptGate::Item {
public:
    explicit FunctionItem(ScriptGate::Work work) : work_(std::move(work)) {}

    void run(ScriptContext& script) override
    {
        work_(script);
        delete this;
    }
    void drop() override { delete this; }

private:
    ScriptGate::Work work_;
};

} // namespace

ScriptGate::ScriptGate(ScriptThread& thread) : thread_(&thread) {}

ScriptGate::~ScriptGate()
{
    for (Item* item = first_; item;) {
        Item* next = item->next_;
        item->drop();
        item = next;
    }
}

bool ScriptGate::post(Work work)
{
    auto* item = new FunctionItem(std::move(work));
    if (post(*item))
        return true;
    item->drop();
    return false;
}

bool ScriptGate::post(Item& item)
{
    std::lock_guard lock(mutex_);
    if (!thread_)
        return false;
    item.next_ = nullptr;
    if (last_)
        last_->next_ = &item;
    else
        first_ = &item;
    last_ = &item;
    if (draining_)
        return true;
    // Nothing is on its way to drain the queue. The runtime keeps the gate alive
    // until its thread has been joined, so the drain may refer to it.
    if (!thread_->post([this] { drain(); })) {
        first_ = last_ = nullptr;
        return false;
    }
    draining_ = true;
    return true;
}

void ScriptGate::drain()
{
    for (int round = 1;; ++round) {
        Item* item = nullptr;
        {
            std::lock_guard lock(mutex_);
            item = std::exchange(first_, nullptr);
            last_ = nullptr;
            if (!item) {
                draining_ = false;
                return;
            }
        }
        while (item) {
            // Read first: run() may free the item.
            Item* next = item->next_;
            if (context_)
                item->run(*context_);
            else
                item->drop();
            item = next;
        }
        // What arrived meanwhile is taken in the next round, without a post. Now
        // and then the rest of the thread's run loop (timers) gets its turn.
        if (round % kRoundsPerTurn == 0) {
            std::lock_guard lock(mutex_);
            if (first_ && thread_ && thread_->post([this] { drain(); }))
                return;
        }
    }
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
    closed_.store(true, std::memory_order_release);
}

bool ScriptGate::isClosed() const
{
    return closed_.load(std::memory_order_acquire);
}

} // namespace runtime
