/*
 * Tests AsyncStream and Task together: a detached task drains a stream while the test serves the
 * main queue until a flag flips, then checks what the task saw. Consumer is shared by shared_ptr
 * between the test and the task body, so the body can keep writing into it even if the test stops
 * caring. Atomics carry the progress flags and a mutex guards the collected values. The cases
 * cover finishing, ordering across producer threads, how long yielded values are kept,
 * cancellation inside and outside next(), cancelling other awaited operations, dropped handles and
 * a task cancelling itself.
 */
#include "platform/dispatch/async_stream.h"
#include "platform/dispatch/task.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace dispatch {
namespace {

using namespace std::chrono_literals;
using testing_support::serveMainUntil;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Stream = AsyncStream<int>;

// A task that drains a stream, and what it saw. Shared with the task's body, which
// may outlive the test's interest in it.
struct Consumer {
    // Tests wait on this flag through serveMainUntil, so that yield() or cancel() happens only
    // once the body has started running.
    std::atomic<bool> waiting = false; // set right before the first next()
    std::atomic<bool> ended = false;   // set after the loop: code after it still runs
    // Read from taskIsCancelled() after the loop, so a test can tell whether cancel() or finish()
    // ended the iteration.
    std::atomic<bool> sawCancellation = false;
    std::mutex mutex;
    std::vector<int> values;

    // Copies the values under the mutex, so the test can read them while the task may still be
    // appending.
    std::vector<int> received()
    {
        std::lock_guard lock(mutex);
        return values;
    }
};

// The lambda captures stream and consumer by value, so the body keeps its own copies whatever the
// caller does with the returned handle.
Task consume(Stream stream, std::shared_ptr<Consumer> consumer)
{
    return Task::detached([stream, consumer]() -> asio::awaitable<void> {
        consumer->waiting = true;
        // next() gives an empty optional once the stream is finished or the task cancelled, and
        // that ends the loop.
        while (auto value = co_await stream.next()) {
            std::lock_guard lock(consumer->mutex);
            consumer->values.push_back(*value);
        }
        consumer->sawCancellation = co_await taskIsCancelled();
        consumer->ended = true;
    });
}

TEST(AsyncStream, FinishEndsTheIterationAfterTheBufferedValues)
{
    auto [stream, continuation] = Stream::makeStream();
    // Values yielded before any consumer exists are buffered and handed out later in yield order.
    continuation.yield(1);
    continuation.yield(2);
    continuation.yield(3);
    continuation.finish();
    continuation.yield(4); // after finish: ignored
    auto consumer = std::make_shared<Consumer>();
    consume(stream, consumer);
    // serveMainUntil serves the main queue until the condition holds; the ASSERT stops the test if
    // it returns false.
    ASSERT_TRUE(serveMainUntil([&] { return consumer->ended.load(); }));
    EXPECT_THAT(consumer->received(), ElementsAre(1, 2, 3));
    // finish(), not cancellation, ended the loop.
    EXPECT_FALSE(consumer->sawCancellation);
}

TEST(AsyncStream, DeliversEveryProducersValuesInOrderWhileTheConsumerWaits)
{
    auto [stream, continuation] = Stream::makeStream();
    auto consumer = std::make_shared<Consumer>();
    consume(stream, consumer);
    // The consumer must already be waiting, so the producers' values arrive while it is suspended
    // in next().
    ASSERT_TRUE(serveMainUntil([&] { return consumer->waiting.load(); }));
    constexpr int producers = 4;
    constexpr int perProducer = 250;
    {
        std::vector<std::jthread> threads;
        for (int p = 0; p < producers; ++p) {
            // Producer p yields p*250 up to p*250+249, so value/250 names the producer and
            // value%250 its position: 503 is item 3 of producer 2.
            threads.emplace_back([&continuation = continuation, p] {
                for (int i = 0; i < perProducer; ++i) {
                    continuation.yield(p * perProducer + i);
                }
            });
        }
    }
    continuation.finish();
    ASSERT_TRUE(serveMainUntil([&] { return consumer->ended.load(); }));
    // Only each producer's own order is checked, because values from different threads may
    // interleave in any way.
    std::vector<std::vector<int>> byProducer(producers);
    for (int value : consumer->received()) {
        byProducer[value / perProducer].push_back(value % perProducer);
    }
    for (const auto& values : byProducer) {
        ASSERT_EQ(values.size(), static_cast<std::size_t>(perProducer));
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    }
}

// A yielded value is kept only while somebody may still take it.
TEST(AsyncStream, KeepsNoValueThatNobodyWillTake)
{
    using Tracked = AsyncStream<std::shared_ptr<int>>;
    // Each scenario yields this pointer and then expects use_count() back at 1, meaning the stream
    // kept no copy of it.
    const auto value = std::make_shared<int>(1);
    {
        SCOPED_TRACE("the stream is gone");
        auto streams = Tracked::makeStream();
        const Tracked::Continuation continuation = streams.second;
        // Reassigning drops the only stream of the first pair, leaving a continuation whose stream
        // is gone.
        streams = Tracked::makeStream();
        continuation.yield(value);
        EXPECT_EQ(value.use_count(), 1);
        continuation.finish();
    }
    {
        SCOPED_TRACE("after finish()");
        auto [stream, continuation] = Tracked::makeStream();
        continuation.finish();
        continuation.yield(value);
        EXPECT_EQ(value.use_count(), 1);
    }
    {
        SCOPED_TRACE("its consumer was cancelled");
        auto [stream, continuation] = Tracked::makeStream();
        std::atomic<bool> waiting = false;
        std::atomic<bool> ended = false;
        // The flags are captured by reference, which holds because the test waits for ended before
        // leaving this block.
        const Task task = Task::detached([stream, &waiting, &ended]() -> asio::awaitable<void> {
            waiting = true;
            while (co_await stream.next()) {
            }
            ended = true;
        });
        ASSERT_TRUE(serveMainUntil([&] { return waiting.load(); }));
        task.cancel();
        ASSERT_TRUE(serveMainUntil([&] { return ended.load(); }));
        // Yielded after the cancelled consumer has left its loop, so nobody can take it any more.
        continuation.yield(value);
        EXPECT_EQ(value.use_count(), 1);
    }
}

// The consumer waits in next() when the cancellation comes: it set `waiting` on its
// strand right before next(), and the cancellation reaches that strand only once
// the body suspends there.
TEST(Task, CancelWhileWaitingInNextEndsTheIteration)
{
    auto [stream, continuation] = Stream::makeStream();
    auto consumer = std::make_shared<Consumer>();
    const Task task = consume(stream, consumer);
    ASSERT_TRUE(serveMainUntil([&] { return consumer->waiting.load(); }));
    EXPECT_FALSE(task.isCancelled());
    // cancel() marks the task at once: isCancelled() is true before the body has run again.
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    ASSERT_TRUE(serveMainUntil([&] { return consumer->ended.load(); }));
    EXPECT_TRUE(consumer->sawCancellation);
    EXPECT_THAT(consumer->received(), IsEmpty());
    task.cancel(); // again: nothing happens
}

// The task is cancelled while its loop is not waiting in next(): while it waits on
// something else (next() must not wait for a value that never comes), or while it
// handles a value with more buffered (they are not handed out any more).
TEST(Task, CancelOutsideNextEndsTheIteration)
{
    {
        SCOPED_TRACE("while waiting on another stream");
        auto [gate, opener] = Stream::makeStream();
        auto [stream, continuation] = Stream::makeStream(); // nothing will come
        auto consumer = std::make_shared<Consumer>();
        const Task task = Task::detached([gate, stream, consumer]() -> asio::awaitable<void> {
            consumer->waiting = true;
            // The cancellation wakes this next() with no value, and the stream.next() below then
            // returns at once with none instead of waiting.
            const bool opened = (co_await gate.next()).has_value();
            EXPECT_FALSE(opened);
            while (auto value = co_await stream.next()) {
                std::lock_guard lock(consumer->mutex);
                consumer->values.push_back(*value);
            }
            consumer->ended = true;
        });
        ASSERT_TRUE(serveMainUntil([&] { return consumer->waiting.load(); }));
        task.cancel();
        ASSERT_TRUE(serveMainUntil([&] { return consumer->ended.load(); }));
        EXPECT_THAT(consumer->received(), IsEmpty());
    }
    {
        SCOPED_TRACE("while its loop works through a backlog");
        auto [stream, continuation] = Stream::makeStream();
        // All 100 values are buffered before the task starts.
        for (int i = 0; i < 100; ++i) {
            continuation.yield(i);
        }
        std::latch release(1);
        auto consumer = std::make_shared<Consumer>();
        const Task task = Task::detached([stream, consumer, &release]() -> asio::awaitable<void> {
            while (auto value = co_await stream.next()) {
                {
                    std::lock_guard lock(consumer->mutex);
                    consumer->values.push_back(*value);
                }
                // exchange() makes only the first value block the strand, and tells the test the
                // body is inside the loop.
                if (!consumer->waiting.exchange(true)) {
                    release.wait(); // holds the task's strand: the cancellation queues behind it
                }
            }
            consumer->ended = true;
        });
        ASSERT_TRUE(serveMainUntil([&] { return consumer->waiting.load(); }));
        task.cancel();
        // cancel() was called while the body held the strand; once released, the cancellation
        // lands and the following next() hands out none of the 99 buffered values.
        release.count_down();
        ASSERT_TRUE(serveMainUntil([&] { return consumer->ended.load(); }));
        EXPECT_THAT(consumer->received(), ElementsAre(0));
    }
}

TEST(Task, CancelInterruptsOtherAwaitedOperations)
{
    std::atomic<bool> aborted = false;
    std::atomic<bool> waiting = false;
    const Task task = Task::detached([&]() -> asio::awaitable<void> {
        // An hour-long timer cannot expire during the test, so only cancel() can end this wait.
        asio::steady_timer timer(co_await asio::this_coro::executor, 1h);
        waiting = true;
        try {
            co_await timer.async_wait(asio::use_awaitable);
        } catch (const asio::system_error& error) {
            // With use_awaitable, the aborted wait is thrown as a system_error carrying
            // operation_aborted.
            aborted = error.code() == asio::error::operation_aborted;
        }
    });
    ASSERT_TRUE(serveMainUntil([&] { return waiting.load(); }));
    task.cancel();
    EXPECT_TRUE(serveMainUntil([&] { return aborted.load(); }));
}

TEST(Task, DroppingEveryHandleNeitherCancelsNorStopsIt)
{
    auto [stream, continuation] = Stream::makeStream();
    auto consumer = std::make_shared<Consumer>();
    // The returned Task is a temporary destroyed right here, yet the body keeps running and ends
    // through finish().
    consume(stream, consumer); // the handle is dropped at once
    ASSERT_TRUE(serveMainUntil([&] { return consumer->waiting.load(); }));
    continuation.yield(1);
    continuation.yield(2);
    continuation.finish();
    ASSERT_TRUE(serveMainUntil([&] { return consumer->ended.load(); }));
    EXPECT_THAT(consumer->received(), ElementsAre(1, 2));
    EXPECT_FALSE(consumer->sawCancellation);
}

TEST(Task, CancelFromTheTaskItselfIsSeenAtOnce)
{
    std::atomic<bool> seen = false;
    std::atomic<bool> done = false;
    // The body needs its own handle, which exists only after Task::detached returns, so it goes
    // into a shared optional that the body holds too.
    auto self = std::make_shared<std::optional<Task>>();
    auto [gate, opener] = Stream::makeStream();
    *self = Task::detached([self, gate, &seen, &done]() -> asio::awaitable<void> {
        co_await gate.next(); // until the handle is stored
        self->value().cancel();
        // No suspension lies between cancel() and this check, yet the cancellation is already
        // visible.
        seen = co_await taskIsCancelled();
        done = true;
    });
    // Opening the gate only after *self is assigned makes value() find a stored handle.
    opener.yield(0);
    ASSERT_TRUE(serveMainUntil([&] { return done.load(); }));
    EXPECT_TRUE(seen);
}

} // namespace
} // namespace dispatch
