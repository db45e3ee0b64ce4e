// The two queries from the script thread while the main thread records a storm
// of transitions: every answer is whole. A plain thread stands in for the
// script thread and calls the module as the binding does; through the engine,
// its garbage collector's thread suspension stalls under ThreadSanitizer when
// the script allocates this much.

#include "tests/modules/app_events/app_events_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace parvoxen::tests {
namespace {

using State = UIApplicationState;
using ::testing::IsEmpty;

TEST(AppLifecycleTrackerConcurrencyTest, QueriesOnTheScriptThreadWhileTheMainThreadRecords)
{
    uikit::tests::SimulatedDevice device;
    setApplicationState(State::Active);
    storeUnderTheKey(earlierEntries(100)); // every transition trims
    AppLifecycleTracker tracker;

    std::atomic<bool> stormOver{false};
    std::vector<Value> bad; // script thread only, until joined
    int rounds = 0;
    std::thread scriptThread([&] {
        do {
            ++rounds;
            Array record = tracker.getLifecycleEvents();
            if (record.size() > 100 || !std::all_of(record.begin(), record.end(), isWellFormedEntry))
                bad.push_back(record);
            Dictionary session = tracker.getCurrentSession();
            const Value* startTime = session.find("startTime");
            const Value* isActive = session.find("isActive");
            if (session.size() != 2 || !startTime || !startTime->asReal() || !isActive || !isActive->asBool())
                bad.push_back(session);
        } while (!stormOver);
    });
    for (int round = 0; round < 60; ++round) {
        setApplicationState(State::Background);
        setApplicationState(State::Active);
    }
    postWillTerminate();
    stormOver = true;
    scriptThread.join();

    EXPECT_THAT(bad, IsEmpty());
    EXPECT_GT(rounds, 1);
    Array record = synchronisedRecord();
    EXPECT_EQ(record.size(), 100u);
    EXPECT_EQ(typesOf(record).back(), "terminated");
    setApplicationState(State::Inactive);
}

} // namespace
} // namespace parvoxen::tests
