/*
 * Tests the tracking-authorization status and the request call against the simulated device
 * profile. The status comes from "trackingAuthorizationStatus" and is otherwise NotDetermined
 * until a request prompts. The answer comes from "trackingPromptAnswer", 3 when it is absent, and
 * it lasts for as long as that simulated device is current. The helper request() blocks until the
 * completion runs and records whether it ran on the global queue off the main thread. Each request
 * logs one event stating whether it prompted and with which status.
 */
#include "platform/apptracking/tracking_manager.h"

#include "platform/device/profile.h"
#include "platform/dispatch/queue.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace apptracking {
namespace {

using foundation::Dictionary;
using uikit::tests::SimulatedDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Compares statuses as plain numbers, so that values with no named status, such as 7 or 42, can be
// checked too.
std::uint64_t raw(AuthorizationStatus status)
{
    return static_cast<std::uint64_t>(status);
}

// The status a completion received, and whether it ran on the global dispatch queue rather than on
// the main thread.
struct Answer {
    std::uint64_t status = 0;
    bool onPool = false;
};

// Requests and waits for the completion; records where it ran.
Answer request()
{
    // Held by a shared_ptr so that the lambda capturing it stays copyable, and so that the promise
    // lives as long as any copy of the handler.
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answered = answer->get_future();
    ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler([answer](AuthorizationStatus status) {
        answer->set_value({raw(status), !dispatch::isMainThread() && dispatch::Queue::global().isCurrent()});
    });
    // On timeout this returns the default Answer {0, false}, which then also fails the callers'
    // status and onPool checks.
    if (answered.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the completion never ran";
        return {};
    }
    return answered.get();
}

// The event expected for each request: whether it prompted, and the status it answered with.
Dictionary requestLine(bool prompted, std::uint64_t status)
{
    return {{"event", "trackingAuthorization.request"}, {"prompted", prompted}, {"status", status}};
}

TEST(TrackingManagerTest, StatusComesFromTheProfileAndReadingDecidesNothing)
{
    // An empty profile reads as 0 (NotDetermined), and an unnamed value such as 7 is passed
    // through unchanged.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"{}", 0},
        {R"({"trackingAuthorizationStatus": 1})", 1},
        {R"({"trackingAuthorizationStatus": 2})", 2},
        {R"({"trackingAuthorizationStatus": 3})", 3},
        {R"({"trackingAuthorizationStatus": 7})", 7},
    };
    for (const auto& [profile, expected] : cases) {
        SimulatedDevice device(profile);
        EXPECT_EQ(raw(ATTrackingManager::trackingAuthorizationStatus()), expected) << profile;
        EXPECT_EQ(raw(ATTrackingManager::trackingAuthorizationStatus()), expected) << profile;
        // Reading the status, even twice, never prompts and never logs a request event.
        EXPECT_TRUE(device.events("trackingAuthorization.request").empty());
    }
}

TEST(TrackingManagerTest, FirstRequestPromptsAndTheAnswerStaysForTheRun)
{
    // Answer 3 needs no profile entry, because an empty profile answers the prompt with 3; answer
    // 2 must be set explicitly.
    for (std::uint64_t answer : {2u, 3u}) {
        SimulatedDevice device(answer == 3 ? "{}" : R"({"trackingPromptAnswer": 2})");
        Answer first = request();
        EXPECT_EQ(first.status, answer);
        EXPECT_TRUE(first.onPool);
        EXPECT_EQ(raw(ATTrackingManager::trackingAuthorizationStatus()), answer);

        Answer second = request();
        EXPECT_EQ(second.status, answer);
        EXPECT_TRUE(second.onPool);
        // Only the first request prompts; the second reuses the decided status and logs prompted
        // false.
        EXPECT_THAT(device.events("trackingAuthorization.request"),
                    ElementsAre(requestLine(true, answer), requestLine(false, answer)));
    }
}

TEST(TrackingManagerTest, DecidedStatusAnswersWithoutAPrompt)
{
    // With a status already set, the prompt answer 2 is ignored, and even 42 is answered as it
    // stands without prompting.
    for (std::uint64_t status : {1u, 2u, 3u, 42u}) {
        SimulatedDevice device(R"({"trackingPromptAnswer": 2, "trackingAuthorizationStatus": )" +
                               std::to_string(status) + "}");
        Answer answer = request();
        EXPECT_EQ(answer.status, status);
        EXPECT_TRUE(answer.onPool);
        EXPECT_THAT(device.events("trackingAuthorization.request"), ElementsAre(requestLine(false, status)));
    }
}

TEST(TrackingManagerTest, RequestWithoutCompletionStillDecides)
{
    SimulatedDevice device;
    // An empty handler still prompts, and with the default answer the status becomes 3,
    // Authorized.
    ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler({});
    EXPECT_EQ(ATTrackingManager::trackingAuthorizationStatus(), AuthorizationStatus::Authorized);
    EXPECT_THAT(device.events("trackingAuthorization.request"), ElementsAre(requestLine(true, 3)));
}

TEST(TrackingManagerTest, ANewDeviceStartsUndecided)
{
    // The first device decides 3; the nested second device starts over at NotDetermined and
    // decides 2.
    SimulatedDevice first;
    EXPECT_EQ(request().status, 3u);
    {
        SimulatedDevice second(R"({"trackingPromptAnswer": 2})");
        EXPECT_EQ(ATTrackingManager::trackingAuthorizationStatus(), AuthorizationStatus::NotDetermined);
        EXPECT_EQ(request().status, 2u);
    }
    // Back on the first device, which was replaced meanwhile: a run of its own again.
    EXPECT_EQ(ATTrackingManager::trackingAuthorizationStatus(), AuthorizationStatus::NotDetermined);
}

TEST(TrackingManagerTest, ProfileRefusesValuesThatAreNoStatus)
{
    // Negative, fractional and huge numbers are not whole numbers, a quoted "3" is not a number,
    // and the prompt answer accepts only 2 or 3.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"trackingAuthorizationStatus": -1})", "\"trackingAuthorizationStatus\" must be a whole number"},
        {R"({"trackingAuthorizationStatus": 1.5})", "\"trackingAuthorizationStatus\" must be a whole number"},
        {R"({"trackingAuthorizationStatus": 1e300})", "\"trackingAuthorizationStatus\" must be a whole number"},
        {R"({"trackingAuthorizationStatus": "3"})", "\"trackingAuthorizationStatus\" must be a number"},
        {R"({"trackingPromptAnswer": 0})", "\"trackingPromptAnswer\" must be 2 (denied) or 3 (authorized)"},
        {R"({"trackingPromptAnswer": 1})", "\"trackingPromptAnswer\" must be 2 (denied) or 3 (authorized)"},
        {R"({"trackingPromptAnswer": 4})", "\"trackingPromptAnswer\" must be 2 (denied) or 3 (authorized)"},
    };
    for (const auto& [json, message] : cases) {
        foundation::Result<device::Profile> profile = device::Profile::fromJson(json, "phone.json");
        ASSERT_FALSE(profile) << json;
        EXPECT_THAT(profile.error().localizedDescription(), HasSubstr(message));
    }
}

} // namespace
} // namespace apptracking
