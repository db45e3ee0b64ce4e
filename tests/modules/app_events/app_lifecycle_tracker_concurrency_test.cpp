// The script thread queries the record and the session without pause while the
// main thread records a storm of transitions: every answer is whole.

#include "tests/modules/app_events/app_events_test_support.h"

#include "tests/platform/runtime/script_harness.h"

#include <gtest/gtest.h>

namespace parvoxen::tests {
namespace {

using State = UIApplicationState;

// Queries until the record ends with the storm's "terminated" entry; reports the
// number of rounds and every answer that was not whole.
const char* const kQueryingBundle = R"JS(
    const m = TurboModuleRegistry.get('AppLifecycleTracker');
    const types = new Set(['foreground', 'background', 'inactive', 'terminated']);
    const wholeEntry = (e) => e !== null && typeof e === 'object' && Object.keys(e).length === 2
        && types.has(e.type) && typeof e.timestamp === 'number';
    globalThis.queryUntilTerminated = () => {
        const bad = [];
        let rounds = 0;
        const deadline = Date.now() + 20000;
        for (;;) {
            ++rounds;
            const record = m.getLifecycleEvents();
            const session = m.getCurrentSession();
            if (!Array.isArray(record) || record.length > 100 || !record.every(wholeEntry))
                bad.push(JSON.stringify(record));
            if (typeof session.startTime !== 'number' || typeof session.isActive !== 'boolean'
                || Object.keys(session).length !== 2)
                bad.push(JSON.stringify(session));
            if (record.length && record[record.length - 1].type === 'terminated') break;
            if (Date.now() > deadline) { bad.push('the storm never ended'); break; }
        }
        report({rounds, bad});
    };
    report('ready');
)JS";

TEST(AppLifecycleTrackerConcurrencyTest, QueriesOnTheScriptThreadWhileTheMainThreadRecords)
{
    uikit::tests::SimulatedDevice device;
    setApplicationState(State::Active);
    storeUnderTheKey(earlierEntries(100)); // every transition trims
    runtime::tests::ScriptHarness harness(kQueryingBundle);
    ASSERT_EQ(harness.reports(1), std::vector<Value>{"ready"});
    ASSERT_TRUE(harness.runtime().postToScript([](runtime::ScriptContext& script) {
        script.evaluate("queryUntilTerminated();", "test.js", nullptr);
    }));

    for (int round = 0; round < 60; ++round) {
        setApplicationState(State::Background);
        setApplicationState(State::Active);
    }
    postWillTerminate();

    std::vector<Value> reports = harness.reports(2);
    const Dictionary* outcome = reports[1].asDictionary();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome->find("bad"), Value(Array{}));
    EXPECT_GT(*outcome->find("rounds")->asNumber(), 1);
    Array record = synchronisedRecord();
    EXPECT_EQ(record.size(), 100u);
    EXPECT_EQ(typesOf(record).back(), "terminated");
    setApplicationState(State::Inactive);
}

} // namespace
} // namespace parvoxen::tests
