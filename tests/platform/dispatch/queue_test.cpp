/*
 * Tests the dispatch Queue. Serial queues run one item at a time in each producer's order, and
 * queues compare by identity. isCurrent answers for the queue running the current item, and
 * delayed work runs after its delay in deadline order. syncMain runs work on the main thread and
 * passes back its result or exception. MainRunLoop serves the main queue until stopped. The test
 * body runs on the main thread, so it waits for other threads through serveMainUntil.
 */
#include "platform/dispatch/queue.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dispatch {
namespace {

using namespace std::chrono_literals;
using testing_support::serveMainUntil;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<int> upTo(int count)
{
    // Returns 0 through count - 1, the order in which each producer posts its values.
    std::vector<int> values(count);
    std::iota(values.begin(), values.end(), 0);
    return values;
}

// Collects values from any thread.
class Recorder {
public:
    void add(int value)
    {
        std::lock_guard lock(mutex_);
        values_.push_back(value);
    }
    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return values_.size();
    }
    std::vector<int> values() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> values_;
};

TEST(SerialQueue, RunsOneItemAtATimeAndKeepsEachProducersOrder)
{
    // Four threads post five hundred items each. inside counts the items running at once, so any
    // nonzero value on entry means two items overlapped.
    const Queue queue = Queue::serial("test.serial");
    constexpr int producers = 4;
    constexpr int perProducer = 500;
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    std::atomic<int> finished = 0;
    std::vector<std::vector<int>> seen(producers); // touched by the queue's items only
    {
        // The jthreads join when this block ends, so every item has been posted before the wait
        // for them begins.
        std::vector<std::jthread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&, p] {
                for (int i = 0; i < perProducer; ++i) {
                    queue.async([&, p, i] {
                        if (inside.fetch_add(1) != 0) {
                            overlapped = true;
                        }
                        seen[p].push_back(i);
                        inside.fetch_sub(1);
                        finished.fetch_add(1);
                    });
                }
            });
        }
    }
    ASSERT_TRUE(serveMainUntil([&] { return finished == producers * perProducer; }));
    EXPECT_FALSE(overlapped);
    // Items of different producers may interleave, but each producer's items must arrive in the
    // order they were posted.
    for (const auto& values : seen) {
        EXPECT_THAT(values, ElementsAreArray(upTo(perProducer)));
    }
}

TEST(SerialQueue, DistinctQueuesAreDistinct)
{
    // Two serial queues with the same label are still different queues, while main() and global()
    // compare equal to themselves each time.
    const Queue a = Queue::serial("a");
    EXPECT_EQ(a, a);
    EXPECT_FALSE(a == Queue::serial("a"));
    EXPECT_EQ(Queue::main(), Queue::main());
    EXPECT_EQ(Queue::global(), Queue::global());
    EXPECT_EQ(a.label(), "a");
}

// Which queues claim to be current, asked from an item of each queue and from the
// test thread (the main thread outside any item).
TEST(Queue, IsCurrentOnlyOnItsOwnQueue)
{
    const Queue serialA = Queue::serial("a");
    const Queue serialB = Queue::serial("b");
    const std::vector<Queue> asked = {Queue::main(), Queue::global(), serialA, serialB};
    // Asks the four queues, in the order main, global, a, b, whether each one is current.
    auto answers = [&] {
        std::vector<bool> result;
        for (const Queue& queue : asked) {
            result.push_back(queue.isCurrent());
        }
        return result;
    };
    struct Case {
        const char* name;
        Queue host;
        std::vector<bool> expected; // main, global, a, b
    };
    // An item of serialA sees both serialA and the global queue as current. The main thread
    // outside any item counts as the main queue, as the last check shows.
    const std::vector<Case> cases = {
        {"main", Queue::main(), {true, false, false, false}},
        {"global", Queue::global(), {false, true, false, false}},
        {"serial", serialA, {false, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::optional<std::vector<bool>> seen;
        // The answers are stored under the mutex because the item runs on another thread while the
        // main thread polls seen.
        c.host.async([&] {
            auto result = answers();
            std::lock_guard lock(mutex);
            seen = result;
        });
        ASSERT_TRUE(serveMainUntil([&] {
            std::lock_guard lock(mutex);
            return seen.has_value();
        }));
        EXPECT_EQ(*seen, c.expected);
    }
    EXPECT_EQ(answers(), (std::vector<bool>{true, false, false, false}));
}

TEST(Queue, DelayedWorkRunsOnItsQueueAfterItsDelay)
{
    const std::vector<Queue> queues = {Queue::main(), Queue::global(), Queue::serial("delayed")};
    for (const Queue& queue : queues) {
        SCOPED_TRACE(queue.label());
        constexpr auto delay = 30ms;
        // The time is taken before asyncAfter, so waited is at least the delay unless the item ran
        // early.
        const auto posted = std::chrono::steady_clock::now();
        std::atomic<bool> ran = false;
        std::atomic<bool> onQueue = false;
        std::atomic<std::chrono::steady_clock::duration> waited{};
        queue.asyncAfter(delay, [&] {
            waited = std::chrono::steady_clock::now() - posted;
            onQueue = queue.isCurrent();
            ran = true;
        });
        ASSERT_TRUE(serveMainUntil([&] { return ran.load(); }));
        EXPECT_GE(waited.load(), delay);
        EXPECT_TRUE(onQueue);
    }
}

// Items due together must reach the queue in deadline order, and equal deadlines in
// the order they were added, even though the pool has many threads to fire timers.
TEST(Queue, DelayedWorkKeepsDeadlineOrder)
{
    for (const Queue& queue : {Queue::main(), Queue::serial("ordered")}) {
        SCOPED_TRACE(queue.label());
        Recorder order;
        // Two hundred items share one 20 ms deadline and must run in the order they were added.
        // Then items 1004 down to 1000 are added with deadlines of 80, 70, 60, 50 and 40 ms, so
        // they must run as 1000 through 1004.
        constexpr int sameDelay = 200;
        for (int i = 0; i < sameDelay; ++i) {
            queue.asyncAfter(20ms, [&order, i] { order.add(i); });
        }
        // Added latest first, due earliest first.
        for (int i = 4; i >= 0; --i) {
            queue.asyncAfter(std::chrono::milliseconds(40 + 10 * i), [&order, i] { order.add(1000 + i); });
        }
        ASSERT_TRUE(serveMainUntil([&] { return order.size() == sameDelay + 5; }));
        std::vector<int> expected = upTo(sameDelay);
        for (int i = 0; i < 5; ++i) {
            expected.push_back(1000 + i);
        }
        EXPECT_EQ(order.values(), expected);
    }
}

TEST(Queue, DelayedWorkAddedLaterForAnEarlierDeadlineRunsFirst)
{
    const Queue queue = Queue::serial("rearmed");
    Recorder order;
    // The 10 ms item is added after the 300 ms one but must run first, so the pending wake-up has
    // to be moved earlier.
    queue.asyncAfter(300ms, [&] { order.add(2); });
    queue.asyncAfter(10ms, [&] { order.add(1); });
    ASSERT_TRUE(serveMainUntil([&] { return order.size() == 2; }));
    EXPECT_THAT(order.values(), ElementsAre(1, 2));
}

TEST(SyncMain, OnTheMainThreadRunsInline)
{
    bool ran = false;
    // On the main thread, syncMain runs the work before returning, although nothing is serving the
    // main queue.
    syncMain([&] { ran = isMainThread(); });
    EXPECT_TRUE(ran); // nobody served the main queue
    EXPECT_EQ(syncMainResult([] { return 7; }), 7);

    // From main-queue work as well: waiting for the main queue there would never end.
    std::atomic<bool> nestedRan = false;
    Queue::main().async([&] { syncMain([&] { nestedRan = true; }); });
    EXPECT_TRUE(serveMainUntil([&] { return nestedRan.load(); }));
}

TEST(SyncMain, FromThePoolWaitsForTheMainThread)
{
    std::atomic<bool> mainRan = false;
    std::atomic<bool> ranOnMain = false;
    std::atomic<bool> returnedAfterMainRan = false;
    std::atomic<int> result = 0;
    std::atomic<bool> done = false;
    // From a pool thread, syncMain blocks until the main thread, served by serveMainUntil, has run
    // the work. returnedAfterMainRan shows that the call did not return before that.
    Queue::global().async([&] {
        syncMain([&] {
            ranOnMain = isMainThread();
            mainRan = true;
        });
        returnedAfterMainRan = mainRan.load();
        result = syncMainResult([] { return 42; });
        done = true;
    });
    ASSERT_TRUE(serveMainUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(returnedAfterMainRan);
    EXPECT_EQ(result, 42);
}

TEST(SyncMain, HandsTheWorksExceptionToTheCaller)
{
    std::mutex mutex;
    std::string caught;
    std::atomic<bool> done = false;
    // The exception thrown by the work on the main thread is rethrown in the calling serial item
    // with its message intact.
    Queue::serial("caller").async([&] {
        try {
            syncMain([] { throw std::runtime_error("from main"); });
        } catch (const std::runtime_error& error) {
            std::lock_guard lock(mutex);
            caught = error.what();
        }
        done = true;
    });
    ASSERT_TRUE(serveMainUntil([&] { return done.load(); }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(caught, "from main");
}

TEST(MainRunLoop, ServesWorkQueuedBeforeItUntilStoppedFromAnotherThread)
{
    Recorder order;
    // Both items are queued before run() starts. The second asks a pool thread to stop the loop,
    // so run() returns after serving both, in order.
    Queue::main().async([&] { order.add(1); });
    Queue::main().async([&] {
        order.add(2);
        Queue::global().async([] { MainRunLoop::stop(); });
    });
    MainRunLoop::run();
    EXPECT_THAT(order.values(), ElementsAre(1, 2));
}

TEST(MainRunLoop, StopBeforeRunEndsTheNextRunAtOnce)
{
    std::atomic<bool> ran = false;
    // A stop issued while the loop is idle makes the next run() return without serving the queued
    // item. That item waits for serveMainUntil.
    MainRunLoop::stop();
    Queue::main().async([&] { ran = true; });
    MainRunLoop::run();
    EXPECT_FALSE(ran); // kept for the next time the loop runs
    EXPECT_TRUE(serveMainUntil([&] { return ran.load(); }));

    // The stop was used up: this run lasts until its own stop.
    Queue::main().async([] { MainRunLoop::stop(); });
    MainRunLoop::run();
}

TEST(MainRunLoop, RefusesToRunOffTheMainThread)
{
    std::atomic<int> refused = 0;
    // runUntil and shutdown must each throw std::logic_error on a thread other than the main one.
    // The thread is joined before the count is checked.
    std::jthread([&] {
        try {
            MainRunLoop::runUntil([] { return true; }, 1ms);
        } catch (const std::logic_error&) {
            ++refused;
        }
        try {
            shutdown();
        } catch (const std::logic_error&) {
            ++refused;
        }
    }).join();
    EXPECT_EQ(refused, 2);
}

} // namespace
} // namespace dispatch
