/*
 * Starts eight threads that request tracking authorization at the same moment and checks that the
 * prompt is shown exactly once. Every completion still gets the answer, and each request logs its
 * own "trackingAuthorization.request" event.
 */
#include "platform/apptracking/tracking_manager.h"

#include "tests/platform/uikit/uikit_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace apptracking {
namespace {

// Requests from many threads at once, with reads between: one prompt, one answer.
TEST(TrackingManagerConcurrencyTest, ConcurrentRequestsPromptOnce)
{
    // Prompt answer 2 makes the decided status Denied.
    uikit::tests::SimulatedDevice device(R"({"trackingPromptAnswer": 2})");
    constexpr int kThreads = 8;
    std::vector<std::promise<AuthorizationStatus>> answers(kThreads);
    std::vector<std::future<AuthorizationStatus>> answered;
    for (std::promise<AuthorizationStatus>& answer : answers)
        answered.push_back(answer.get_future());
    // A spin barrier: no thread reads or requests until all eight have started, so the requests
    // really overlap.
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            AuthorizationStatus before = ATTrackingManager::trackingAuthorizationStatus();
            // A thread may run after another thread has already decided, so either status is
            // allowed before its own request.
            EXPECT_TRUE(before == AuthorizationStatus::NotDetermined || before == AuthorizationStatus::Denied);
            ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(
                [&answers, i](AuthorizationStatus status) { answers[i].set_value(status); });
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::future<AuthorizationStatus>& answer : answered) {
        // The 20 second limit turns a lost completion into a failure instead of a hang.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(answer.get(), AuthorizationStatus::Denied);
    }

    int prompts = 0;
    // Counts only the events whose "prompted" field is true; the other seven requests reuse the
    // answer.
    for (const foundation::Dictionary& line : device.events("trackingAuthorization.request"))
        prompts += *line.find("prompted") == foundation::Value(true);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(device.events("trackingAuthorization.request").size(), std::size_t{kThreads});
}

} // namespace
} // namespace apptracking
