// Many script calls at once (starts, updates, token queries, ends and more
// starts while the first ones end) while the platform issues push tokens from
// other threads and another thread reads the task map: no race, every promise
// settles, and the task map ends up matching the activities left running.

#include "tests/modules/live_activity/live_activity_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace parvoxen::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

// Number of first-wave starts. Even indexes are ended and every index starts one more, so 24 gives
// 12 ended and 24 + 12 = 36 activities left.
constexpr int kActivities = 24;
// Each token thread puts its own index t in the first byte, so tokens from different threads never
// match.
constexpr int kTokenThreads = 3;

// Collects the string items of a script array into a set; a non-array gives an empty set and
// non-string items are skipped. Repeated ids collapse here, so the size checks below also catch
// duplicates.
std::set<std::string> texts(const Value& list)
{
    std::set<std::string> result;
    if (const Array* array = list.asArray()) {
        for (const Value& item : *array) {
            if (item.asString())
                result.insert(*item.asString());
        }
    }
    return result;
}

TEST(LiveActivityConcurrencyTest, ManyCallsWhileTokensArrive)
{
    TestDevice device;
    ModuleScript script;
    auto module = script.module();
    auto center = activitykit::ActivityCenter::current();

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kTokenThreads; ++t) {
        threads.emplace_back([&, t] {
            // As a uint8_t the round wraps at 256, and it changes the second byte on each pass.
            std::uint8_t round = 0;
            while (!stop) {
                // The list is read while the script starts and ends activities. The result of
                // issuePushToken is dropped because an id may be gone by the time its token is
                // issued.
                for (const auto& activity : LiveActivityManager::LiveActivity::activities()) {
                    // Activities may end meanwhile; the platform refuses those.
                    (void)center->issuePushToken(activity->id(),
                                                 foundation::Bytes{{static_cast<std::uint8_t>(t), round}});
                }
                ++round;
                std::this_thread::yield();
            }
        });
    }
    // Reads the task map while calls add and remove entries, so map reads overlap every write the
    // storm makes.
    threads.emplace_back([&] {
        while (!stop) {
            for (const std::string& id : module->monitoredActivityIds())
                (void)module->tokenMonitoringTask(id);
            std::this_thread::yield();
        }
    });

    // track counts each call and raises settled only on fulfilment, so calls == settled means
    // every call resolved. Even-index ids are ended between two token queries, and every index
    // starts a second-wave activity in the same batch.
    script.evaluate(R"JS(
        async function storm(n) {
            let calls = 0;
            let settled = 0;
            const track = (promise) => { calls++; return promise.then((value) => { settled++; return value; }); };
            const first = await Promise.all(Array.from({length: n}, (_, i) =>
                track(m.startActivity(JSON.stringify({wave: 1, i, staleDate: ''})))));
            const ended = [];
            const second = [];
            const work = [];
            first.forEach((id, i) => {
                work.push(track(m.updateActivity(id, JSON.stringify({wave: 1, i, step: 2}))));
                work.push(track(m.getPushTokenForActivity(id)));
                if (i % 2 === 0) {
                    ended.push(id);
                    work.push(track(m.endActivity(id)));
                }
                work.push(track(m.getPushTokenForActivity(id)));
                work.push(track(m.startActivity(JSON.stringify({wave: 2, i})).then((started) => second.push(started))));
                work.push(track(m.listAllActivities()));
            });
            await Promise.all(work);
            return {calls, settled, ended, left: first.filter((id) => !ended.includes(id)).concat(second)};
        }
    )JS");
    // The script is driven to its outcome while all background threads keep running.
    const Value outcome = script.resolved("storm(" + std::to_string(kActivities) + ")");

    // Stopping only after the storm resolves makes token issuing and map reads overlap the whole
    // storm. Joining before the checks means nothing changes while they run.
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    const Dictionary* summary = outcome.asDictionary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(*summary->find("settled"), *summary->find("calls")) << "every promise settled";
    const std::set<std::string> ended = texts(*summary->find("ended"));
    const std::set<std::string> left = texts(*summary->find("left"));
    EXPECT_EQ(ended.size(), static_cast<std::size_t>(kActivities / 2));
    EXPECT_EQ(left.size(), static_cast<std::size_t>(kActivities + kActivities / 2));

    // ActivityKit must hold exactly the survivors: no ended activity lingers and no second-wave
    // start is lost.
    const std::vector<std::string> current = currentActivityIds();
    EXPECT_EQ(std::set<std::string>(current.begin(), current.end()), left);
    const std::vector<std::string> monitored = module->monitoredActivityIds();
    // The size is checked as well as the set, because a duplicate entry in the task map would
    // collapse in the set.
    EXPECT_EQ(monitored.size(), left.size()) << "one entry per id";
    EXPECT_EQ(std::set<std::string>(monitored.begin(), monitored.end()), left);
    for (const std::string& id : left)
        EXPECT_FALSE(module->tokenMonitoringTask(id)->isCancelled()) << id;

    const Value listed = script.resolved("m.listAllActivities().then((list) => list.map((item) => item.id))");
    ASSERT_TRUE(listed.asArray());
    std::vector<std::string> listedIds;
    for (const Value& id : *listed.asArray())
        listedIds.push_back(id.asString() ? *id.asString() : "");
    // Sorted over reverse iterators means the ids are in descending order.
    EXPECT_TRUE(std::is_sorted(listedIds.rbegin(), listedIds.rend())) << "greatest id first";
    EXPECT_EQ(std::set<std::string>(listedIds.begin(), listedIds.end()), left);
    EXPECT_FALSE(script.events().empty());
}

} // namespace
} // namespace parvoxen::tests
