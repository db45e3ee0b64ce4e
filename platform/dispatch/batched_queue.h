#pragma once
// Work for one queue, posted in batches: an item added while the batch posted
// last has not started joins that batch, so a burst of items costs one post to
// the queue's own executor. Items run in the order they were added. As its turn
// comes an item is skipped when `admit()` answers false, and on a serial queue
// once shutdown() has begun (as Queue::async drops a serial queue's backlog);
// run or skipped, it is destroyed on the queue. Items added through another
// BatchedQueue of the same queue, or through Queue::async, keep no order with
// these. On the global queue, batches may run concurrently with one another.
//
// Threading: async() from any thread, concurrently; `admit` is called on the
// queue. Copies share one batch; pending work keeps the batch and its queue alive.

#include "platform/dispatch/queue.h"

#include <functional>
#include <memory>

namespace dispatch {

class BatchedQueue {
public:
    explicit BatchedQueue(Queue queue, std::function<bool()> admit = {});

    void async(Work work) const;
    const Queue& queue() const { return queue_; }

private:
    class Batch;
    Queue queue_;
    std::shared_ptr<Batch> batch_;
};

} // namespace dispatch
