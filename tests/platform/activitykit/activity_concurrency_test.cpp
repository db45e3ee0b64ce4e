// Many threads request, update, end and issue push tokens to activities at
// once while token streams run and readers list: the center stays consistent,
// every stream sees its activity's tokens in order, and the kept file agrees.

#include "tests/platform/activitykit/activity_test_support.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace activitykit::tests {
namespace {

using foundation::Bytes;

// 4 threads each request 12 activities, 48 in all; each gets 3 issued tokens, and every third one
// (n = 0, 3, 6, 9) is ended, leaving 32 running.
constexpr int kThreads = 4;
constexpr int kActivitiesPerThread = 12;
constexpr int kTokensPerActivity = 3;

// Runs a coroutine on the pool and blocks the calling (non-main) thread until it returns.
void awaitFromThread(std::function<asio::awaitable<void>()> body)
{
    // Held by shared_ptr so the detached coroutine keeps the promise alive even if the wait below
    // gives up first.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    dispatch::Task::detached([body = std::move(body), done]() -> asio::awaitable<void> {
        co_await body();
        done->set_value();
    });
    // Waits at most 20 seconds; a failed assertion returns only from this helper.
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

// Collects what one activity's token stream delivers; the detached task holds its own copy of the
// pointer.
struct Consumer {
    std::mutex mutex;
    std::vector<Bytes> tokens; // guarded by mutex
    // Set when the stream loop ends, either because the activity ended or because its task was
    // cancelled.
    std::atomic<bool> finished{false};
    // Kept so the streams of activities left running can be cancelled at the end.
    std::optional<dispatch::Task> task;
};

TEST(ActivityConcurrencyTest, ManyRequestsUpdatesEndsAndTokensAtOnce)
{
    testing_support::TemporaryDirectory directory;
    // Optional so the device can be destroyed and rebuilt on the same directory at the end.
    std::optional<device::ScopedDevice> scope;
    scope.emplace(makeDevice(directory.path()));

    std::mutex mutex;
    std::map<std::string, std::string> expectedState; // of activities left running; guarded by mutex
    std::map<std::string, Bytes> lastToken;            // guarded by mutex
    std::vector<std::shared_ptr<Consumer>> consumers;  // guarded by mutex
    std::map<std::string, std::shared_ptr<Consumer>> consumerOf; // guarded by mutex
    std::atomic<bool> writersDone{false};

    auto writer = [&](int thread) {
        for (int n = 0; n < kActivitiesPerThread; ++n) {
            // A tag like 2-5 is unique across threads, so every final state differs.
            const std::string tag = std::to_string(thread) + "-" + std::to_string(n);
            auto requested = requestAndWait(TripAttributes{tag}, tripContent("start " + tag), PushType::token);
            ASSERT_TRUE(requested) << requested.error().localizedDescription();
            std::shared_ptr<Trip> activity = requested.value();

            auto consumer = std::make_shared<Consumer>();
            // Opened right after the request, so the test expects it to start with the request's
            // token, then the 3 issued ones.
            dispatch::AsyncStream<Bytes> stream = activity->pushTokenUpdates();
            consumer->task.emplace(dispatch::Task::detached([consumer, stream]() -> asio::awaitable<void> {
                while (std::optional<Bytes> token = co_await stream.next()) {
                    std::lock_guard lock(consumer->mutex);
                    consumer->tokens.push_back(std::move(*token));
                }
                consumer->finished = true;
            }));

            Bytes token;
            for (int t = 0; t < kTokensPerActivity; ++t) {
                // Each token is the bytes {thread, n, t}, e.g. {2, 5, 1}, so all 144 tokens
                // differ; the last one stays in token for lastToken.
                token = Bytes{{static_cast<std::uint8_t>(thread), static_cast<std::uint8_t>(n),
                               static_cast<std::uint8_t>(t)}};
                ASSERT_TRUE(ActivityCenter::current()->issuePushToken(activity->id(), token));
            }
            const std::string state = "updated " + tag;
            // Two updates in a row, so the state kept must be the later one.
            awaitFromThread([activity, state]() -> asio::awaitable<void> {
                co_await activity->update(tripContent("intermediate"));
                co_await activity->update(tripContent(state));
            });
            const bool end = n % 3 == 0;
            if (end) {
                awaitFromThread([activity]() -> asio::awaitable<void> {
                    co_await activity->end(std::nullopt, ActivityUIDismissalPolicy::immediate());
                });
            }
            // Recorded only after this activity's changes finished, under the lock the writers
            // share.
            std::lock_guard lock(mutex);
            consumers.push_back(consumer);
            consumerOf[activity->id()] = consumer;
            lastToken[activity->id()] = token;
            // Ended activities are left out, so expectedState lists only those still running.
            if (!end)
                expectedState[activity->id()] = state;
        }
    };
    // Reads everything while the writers change it.
    auto reader = [&] {
        // The values are discarded; the point is reading while the writers change things.
        while (!writersDone) {
            for (const std::shared_ptr<Trip>& activity : Trip::activities()) {
                (void)activity->contentState();
                (void)activity->pushToken();
            }
        }
    };

    std::vector<std::thread> threads;
    // Started before the writers so its reads overlap their whole run.
    std::thread readerThread(reader);
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back(writer, thread);
    for (std::thread& thread : threads)
        thread.join();
    // Set only after every writer joined, so the reader stops last.
    writersDone = true;
    readerThread.join();

    std::map<std::string, std::string> listed;
    for (const std::shared_ptr<Trip>& activity : Trip::activities())
        listed[activity->id()] = activity->contentState().data;
    // Exact equality: no ended activity is listed and each running one shows its last update.
    EXPECT_EQ(listed, expectedState);
    EXPECT_EQ(lastToken.size(), static_cast<std::size_t>(kThreads * kActivitiesPerThread));

    // Ended activities finished their streams; cancel the rest.
    for (const auto& [id, consumer] : consumerOf) {
        // Streams of running activities do not end by themselves, so they are cancelled; ended
        // ones finished already.
        if (expectedState.count(id))
            consumer->task->cancel();
    }
    ASSERT_TRUE(testing_support::serveMainUntil([&] {
        for (const auto& consumer : consumers)
            if (!consumer->finished)
                return false;
        return true;
    }));
    // Every stream began with the token of the request and saw the issued ones in order.
    for (const auto& [id, consumer] : consumerOf) {
        std::lock_guard lock(consumer->mutex);
        // 4 tokens: the one from the request plus the 3 issued.
        ASSERT_EQ(consumer->tokens.size(), static_cast<std::size_t>(kTokensPerActivity + 1)) << id;
        // The request's token is 32 bytes, unlike the 3-byte issued ones.
        EXPECT_EQ(consumer->tokens[0].data.size(), 32u);
        EXPECT_EQ(consumer->tokens.back(), lastToken[id]) << id;
    }

    // The kept file agrees.
    scope.reset();
    // The new device reads only what reached the file on disk.
    scope.emplace(makeDevice(directory.path(), {}, "relaunch.log"));
    std::map<std::string, std::string> reloaded;
    for (const std::shared_ptr<Trip>& activity : Trip::activities()) {
        reloaded[activity->id()] = activity->contentState().data;
        // Each running activity reloads with its last issued token.
        EXPECT_EQ(activity->pushToken(), lastToken[activity->id()]);
    }
    EXPECT_EQ(reloaded, expectedState);
}

} // namespace
} // namespace activitykit::tests
