#include "platform/dispatch/batched_queue.h"

#include "platform/dispatch/executors.h"
#include "platform/dispatch/queue_core.h"

#include <asio/post.hpp>

#include <mutex>
#include <vector>

namespace dispatch {

using detail::Executors;

class BatchedQueue::Batch : public std::enable_shared_from_this<Batch> {
public:
    Batch(std::shared_ptr<Queue::Core> core, std::function<bool()> admit)
        : core_(std::move(core)), admit_(std::move(admit))
    {
    }

    void add(Work work)
    {
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(work));
            if (std::exchange(posted_, true))
                return;
        }
        if (!post()) {
            // The main queue is closed for good: nothing added here can run.
            std::vector<Work> dropped;
            std::lock_guard lock(mutex_);
            dropped.swap(pending_);
            posted_ = false;
        }
    }

private:
    // Posts run() on the queue's own executor, not through the type-erased one.
    bool post()
    {
        auto run = [self = shared_from_this()] { self->run(); };
        switch (core_->kind) {
        case Queue::Core::Kind::main:
            return Executors::get().postToMain(std::move(run));
        case Queue::Core::Kind::global:
            asio::post(Executors::get().pool(), std::move(run));
            return true;
        case Queue::Core::Kind::serial:
            asio::post(*core_->executor.target<detail::SerialExecutor>(), std::move(run));
            return true;
        }
        return false;
    }

    void run()
    {
        std::vector<Work> items;
        {
            std::lock_guard lock(mutex_);
            items.swap(pending_);
            posted_ = false; // from here on, an added item starts the next batch
        }
        const bool serial = core_->kind == Queue::Core::Kind::serial;
        for (Work& work : items) {
            if ((!admit_ || admit_()) && !(serial && Executors::get().shuttingDown()))
                work();
            work = nullptr;
        }
        items.clear();
        // Hands the storage back, so that the next batch grows without allocating;
        // not a burst's, which would stay for good.
        if (items.capacity() > kKeptCapacity)
            return;
        std::lock_guard lock(mutex_);
        if (pending_.empty() && pending_.capacity() < items.capacity())
            pending_.swap(items);
    }

    static constexpr std::size_t kKeptCapacity = 4096;

    const std::shared_ptr<Queue::Core> core_;
    const std::function<bool()> admit_;
    std::mutex mutex_;
    std::vector<Work> pending_; // guarded by mutex_
    bool posted_ = false;       // guarded by mutex_: a run() is queued and has not taken pending_
};

BatchedQueue::BatchedQueue(Queue queue, std::function<bool()> admit)
    : queue_(std::move(queue)), batch_(std::make_shared<Batch>(queue_.core_, std::move(admit)))
{
}

void BatchedQueue::async(Work work) const
{
    batch_->add(std::move(work));
}

} // namespace dispatch
