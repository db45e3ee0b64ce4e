#include "platform/dispatch/batched_queue.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace dispatch {
namespace {

using testing_support::serveMainUntil;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Collects what items did, from any thread.
class Log {
public:
    void add(std::string entry)
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// Holds a queue until let go.
struct Blocker {
    std::atomic<bool> released{false};
    void hold(const Queue& queue)
    {
        queue.async([this] { released.wait(false); });
    }
    void release()
    {
        released = true;
        released.notify_all();
    }
};

// An item added while the pending batch has not started joins it, ahead of work
// posted to the queue in between; items of one batcher keep their order.
TEST(BatchedQueue, ItemsJoinThePendingBatch)
{
    for (Queue queue : {Queue::serial("test.batched"), Queue::main()}) {
        SCOPED_TRACE(queue.label());
        Blocker blocker;
        if (queue != Queue::main())
            blocker.hold(queue); // the main queue waits for the test to serve it anyway
        Log log;
        BatchedQueue batched(queue);
        batched.async([&] { log.add("first"); });
        queue.async([&] { log.add("posted alone"); });
        batched.async([&] { log.add("second"); });
        BatchedQueue(batched).async([&] { log.add("third, through a copy"); });
        blocker.release();
        ASSERT_TRUE(serveMainUntil([&] { return log.size() == 4; }));
        EXPECT_THAT(log.entries(), ElementsAre("first", "second", "third, through a copy", "posted alone"));
        // Once a batch has started, what arrives starts the next one, behind it.
        batched.async([&] {
            queue.async([&] { log.add("posted alone again"); });
            batched.async([&] { log.add("next batch"); });
        });
        ASSERT_TRUE(serveMainUntil([&] { return log.size() == 6; }));
        EXPECT_THAT(log.entries(), ElementsAre("first", "second", "third, through a copy", "posted alone",
                                               "posted alone again", "next batch"));
    }
}

TEST(BatchedQueue, RunsOneItemAtATimeAndKeepsEachProducersOrder)
{
    const Queue queue = Queue::serial("test.batched.producers");
    const BatchedQueue batched(queue);
    constexpr int producers = 4;
    constexpr int perProducer = 2000;
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    std::atomic<bool> offQueue = false;
    std::atomic<int> finished = 0;
    std::vector<std::vector<int>> seen(producers); // touched by the queue's items only
    {
        std::vector<std::jthread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back([&, p] {
                for (int i = 0; i < perProducer; ++i)
                    batched.async([&, p, i] {
                        if (inside.fetch_add(1) != 0)
                            overlapped = true;
                        if (!queue.isCurrent())
                            offQueue = true;
                        seen[p].push_back(i);
                        inside.fetch_sub(1);
                        finished.fetch_add(1);
                    });
            });
    }
    ASSERT_TRUE(serveMainUntil([&] { return finished == producers * perProducer; }));
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(offQueue);
    std::vector<int> expected(perProducer);
    std::iota(expected.begin(), expected.end(), 0);
    for (const auto& values : seen)
        EXPECT_THAT(values, ElementsAreArray(expected));
}

// admit() is asked as each item's turn comes; a skipped item is destroyed on the
// queue all the same.
TEST(BatchedQueue, SkipsWhatIsNotAdmittedAndDestroysItOnTheQueue)
{
    const Queue queue = Queue::serial("test.batched.admit");
    std::atomic<bool> open{true};
    const BatchedQueue batched(queue, [&] { return open.load(); });
    Blocker blocker;
    blocker.hold(queue);
    Log log;
    struct OnDestruction {
        Log& log;
        const Queue& queue;
        ~OnDestruction() { log.add(queue.isCurrent() ? "destroyed on the queue" : "destroyed elsewhere"); }
    };
    batched.async([&] { log.add("ran"); });
    batched.async([&] { open = false; });
    batched.async([&, guard = std::make_shared<OnDestruction>(log, queue)] { log.add("ran late"); });
    blocker.release();
    ASSERT_TRUE(serveMainUntil([&] { return log.size() == 2; }));
    EXPECT_THAT(log.entries(), ElementsAre("ran", "destroyed on the queue"));
}

} // namespace
} // namespace dispatch
