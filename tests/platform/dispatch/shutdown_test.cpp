// A process of its own: it counts the process's threads before the dispatch
// runtime starts, so no other test may have used the runtime first.

#include "platform/dispatch/async_stream.h"
#include "platform/dispatch/batched_queue.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace dispatch {
namespace {

using namespace std::chrono_literals;

long threadCount()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

// Leaves the runtime busy: a pool thread waiting in syncMain(), a task waiting on a
// stream, and delayed work far in the future.
void startWork()
{
    static std::atomic<bool> inSyncMain = false;
    Queue::global().async([] {
        inSyncMain = true;
        inSyncMain.notify_one();
        syncMain([] {});
    });
    inSyncMain.wait(false);

    const auto stream = AsyncStream<int>::makeStream().first;
    Task::detached([stream]() -> asio::awaitable<void> {
        while (co_await stream.next()) {
        }
    });
    Queue::serial("later").asyncAfter(1h, [] {});
    Queue::main().asyncAfter(1h, [] {});
}

TEST(Shutdown, JoinsEveryThreadItStarted)
{
    // Sanitizer runtimes start a helper thread along with the process's first thread.
    std::jthread([] {}).join();
    const long before = threadCount();
    startWork();
    ASSERT_GT(threadCount(), before);

    shutdown();
    EXPECT_EQ(threadCount(), before);

    shutdown(); // later calls do nothing
    MainRunLoop::run(); // nothing left to serve: returns at once
    bool refused = false;
    std::jthread([&] {
        try {
            syncMain([] {});
        } catch (const std::runtime_error&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}

// The backlog as items of the queue, or as one batch of a BatchedQueue.
TEST(Shutdown, DropsTheBacklogOfASerialQueue)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "queued one by one");
        EXPECT_EXIT(
            {
                static std::atomic<bool> release = false;
                static std::atomic<bool> inFlight = false;
                static std::atomic<int> ran = 0;
                const Queue queue = Queue::serial("backlog");
                const BatchedQueue batches(queue);
                auto add = [&](Work work) {
                    if (batched)
                        batches.async(std::move(work));
                    else
                        queue.async(std::move(work));
                };
                // What is queued while the first item runs, the queue later runs as one batch.
                queue.async([] { release.wait(false); });
                add([] {
                    ++ran;
                    inFlight = true;
                    inFlight.notify_one();
                    syncMain([] {}); // the main queue is served once shutdown() has begun
                });
                for (int i = 0; i < 1000; ++i)
                    add([] { ++ran; });
                release = true;
                release.notify_one();
                inFlight.wait(false);
                shutdown();
                std::fprintf(stderr, "ran %d of 1001\n", ran.load());
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "ran 1 of 1001");
    }
}

TEST(ProcessExit, WithoutShutdownNeitherHangsNorCrashes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            startWork();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace dispatch
