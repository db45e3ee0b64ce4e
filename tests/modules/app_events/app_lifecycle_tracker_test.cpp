// AppLifecycleTracker on a simulated device: what each transition records,
// synchronises and emits, the cap of the record, and the script's view of it.

#include "tests/modules/app_events/app_events_test_support.h"

#include "platform/dispatch/queue.h"
#include "platform/foundation/class_registry.h"
#include "tests/platform/runtime/script_harness.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>

namespace parvoxen::tests {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using State = UIApplicationState;

struct Emitted {
    std::string name;
    Dictionary body;
    bool onMain;
};

class AppLifecycleTrackerTest : public testing::Test {
protected:
    void SetUp() override { setApplicationState(State::Active); }
    void TearDown() override { tracker_.reset(); }

    // Created by name, as the runtime's module manager does.
    AppLifecycleTracker& create()
    {
        auto module = foundation::ClassRegistry::shared().createInstance<runtime::DirectBindingModule>(
            AppLifecycleTracker::moduleName());
        tracker_ = std::dynamic_pointer_cast<AppLifecycleTracker>(module);
        EXPECT_TRUE(tracker_);
        return *tracker_;
    }

    // Installs a callback that keeps what is emitted.
    void listen()
    {
        tracker_->setEventEmitterCallback([this](const std::string& name, const Value& body) {
            emitted_.push_back({name, body.asDictionary() ? *body.asDictionary() : Dictionary{{"not", "an object"}},
                                dispatch::isMainThread()});
        });
    }

    bool isActive() { return *tracker_->getCurrentSession().find("isActive") == Value(true); }

    uikit::tests::SimulatedDevice device_;
    std::shared_ptr<AppLifecycleTracker> tracker_;
    std::vector<Emitted> emitted_;
};

TEST_F(AppLifecycleTrackerTest, CreationRecordsTheApplicationsStateAndItsTime)
{
    struct Case {
        State state;
        std::string type;
        bool isActive;
    };
    const Case cases[] = {
        {State::Active, "foreground", true},
        {State::Inactive, "foreground", true},
        {State::Background, "background", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(uikit::nameOf(c.state));
        uikit::tests::SimulatedDevice fresh;
        setApplicationState(c.state);
        double before = millisecondsNow();
        create();
        double after = millisecondsNow();

        Array record = storedRecord();
        ASSERT_EQ(record.size(), 1u);
        const Dictionary& entry = *record[0].asDictionary();
        EXPECT_EQ(entry.size(), 2u);
        EXPECT_EQ(*entry.find("type"), Value(c.type));
        ASSERT_TRUE(entry.find("timestamp")->asReal());
        EXPECT_GE(*entry.find("timestamp")->asReal(), before);
        EXPECT_LE(*entry.find("timestamp")->asReal(), after);
        EXPECT_EQ(synchronisedRecord(), record);
        EXPECT_EQ(isActive(), c.isActive);
        EXPECT_EQ(tracker_->getLifecycleEvents(), record);
        tracker_.reset();
    }
}

// The creation records one entry, and a transition one more: each keeps the newest 100.
TEST_F(AppLifecycleTrackerTest, TheRecordKeepsTheNewestHundred)
{
    for (int stored : {0, 99, 100, 150}) {
        SCOPED_TRACE(stored);
        uikit::tests::SimulatedDevice fresh;
        storeUnderTheKey(earlierEntries(stored));
        create();
        Array afterCreation = storedRecord();
        Array old = earlierEntries(stored);
        std::size_t kept = std::min<std::size_t>(old.size(), 99);
        ASSERT_EQ(afterCreation.size(), kept + 1);
        EXPECT_TRUE(std::equal(old.end() - static_cast<std::ptrdiff_t>(kept), old.end(), afterCreation.begin()))
            << "the newest " << kept << " earlier entries, in order";
        EXPECT_EQ(typesOf(afterCreation).back(), "foreground");

        setApplicationState(State::Inactive);
        Array afterTransition = storedRecord();
        Array expected(afterCreation.begin() + (afterCreation.size() == 100 ? 1 : 0), afterCreation.end());
        ASSERT_EQ(afterTransition.size(), expected.size() + 1);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), afterTransition.begin()));
        EXPECT_EQ(typesOf(afterTransition).back(), "inactive");
        EXPECT_EQ(synchronisedRecord(), afterTransition);
        tracker_.reset();
        setApplicationState(State::Active);
    }
}

// Each step's notifications are handled before setApplicationState returns: by
// then the record is on disk and the events have been handed on.
TEST_F(AppLifecycleTrackerTest, TransitionsRecordTheirTypeEmitTheirStateAndMoveIsActive)
{
    struct Step {
        std::optional<State> to; // none: will-terminate
        std::vector<std::string> recorded;
        std::vector<std::string> emitted;
        bool isActive;
    };
    const Step steps[] = {
        {State::Inactive, {"inactive"}, {"inactive"}, true},
        {State::Active, {"foreground"}, {"active"}, true},
        {State::Background, {"inactive", "background"}, {"inactive", "background"}, false},
        {State::Inactive, {}, {}, false}, // will-enter-foreground is not a transition of the record
        {State::Active, {"foreground"}, {"active"}, true},
        {State::Background, {"inactive", "background"}, {"inactive", "background"}, false},
        {std::nullopt, {"terminated"}, {"terminated"}, false},
    };
    create();
    listen();
    std::size_t recordedSoFar = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.to ? uikit::nameOf(*step.to) : "will-terminate");
        emitted_.clear();
        double before = millisecondsNow();
        if (step.to)
            setApplicationState(*step.to);
        else
            postWillTerminate();

        Array record = storedRecord();
        EXPECT_EQ(synchronisedRecord(), record) << "synchronised before the handler returned";
        ASSERT_EQ(record.size(), recordedSoFar + step.recorded.size());
        std::vector<std::string> types = typesOf(record);
        EXPECT_THAT(std::vector<std::string>(types.begin() + static_cast<std::ptrdiff_t>(recordedSoFar), types.end()),
                    ElementsAreArray(step.recorded));
        ASSERT_EQ(emitted_.size(), step.emitted.size());
        for (std::size_t i = 0; i < emitted_.size(); ++i) {
            const Emitted& event = emitted_[i];
            EXPECT_EQ(event.name, "onAppStateChange");
            EXPECT_TRUE(event.onMain);
            EXPECT_EQ(event.body.size(), 2u);
            EXPECT_EQ(*event.body.find("state"), Value(step.emitted[i]));
            const double* timestamp = event.body.find("timestamp")->asReal();
            ASSERT_TRUE(timestamp);
            const double recordedAt = *record[recordedSoFar + i].asDictionary()->find("timestamp")->asReal();
            EXPECT_GE(recordedAt, before);
            EXPECT_GE(*timestamp, recordedAt) << "the event reads the clock after the record";
        }
        EXPECT_EQ(isActive(), step.isActive);
        recordedSoFar = record.size();
    }
}

TEST_F(AppLifecycleTrackerTest, ATransitionBeforeTheCallbackIsRecordedAndNotEmitted)
{
    create();
    setApplicationState(State::Inactive);
    listen();
    setApplicationState(State::Active);
    EXPECT_THAT(typesOf(storedRecord()), ElementsAre("foreground", "inactive", "foreground"));
    ASSERT_EQ(emitted_.size(), 1u);
    EXPECT_EQ(*emitted_[0].body.find("state"), Value("active"));
}

TEST_F(AppLifecycleTrackerTest, AValueThatIsNoArrayCountsAsNoRecord)
{
    create();
    for (const Value& stored : {Value("a text"), Value(Dictionary{{"type", "foreground"}}), Value(7)}) {
        storeUnderTheKey(stored);
        EXPECT_THAT(tracker_->getLifecycleEvents(), IsEmpty());
        setApplicationState(State::Inactive);
        EXPECT_THAT(typesOf(synchronisedRecord()), ElementsAre("inactive"));
        setApplicationState(State::Active);
    }
}

TEST_F(AppLifecycleTrackerTest, EachSessionQueryAnswersTheTimeOfItsCall)
{
    create();
    double before = millisecondsNow();
    Dictionary first = tracker_->getCurrentSession();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Dictionary second = tracker_->getCurrentSession();
    double after = millisecondsNow();
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(*first.find("isActive"), Value(true));
    const double start1 = *first.find("startTime")->asReal();
    const double start2 = *second.find("startTime")->asReal();
    EXPECT_GE(start1, before);
    EXPECT_GT(start2, start1);
    EXPECT_LE(start2, after);
}

TEST_F(AppLifecycleTrackerTest, ObservingEndsWithTheInstanceAndTheRecordStays)
{
    create();
    tracker_.reset();
    setApplicationState(State::Background);
    postWillTerminate();
    EXPECT_THAT(typesOf(synchronisedRecord()), ElementsAre("foreground"));
}

// Through the runtime: found by name on the script's first request, a binding
// of two synchronous methods and an event property.
TEST_F(AppLifecycleTrackerTest, TheScriptReachesItThroughTheDirectBindingRegistryOnly)
{
    runtime::tests::ScriptHarness harness(R"JS(
        const m = TurboModuleRegistry.get('AppLifecycleTracker');
        report([NativeModules.AppLifecycleTracker === undefined, m === TurboModuleRegistry.get('AppLifecycleTracker'),
                typeof m.getLifecycleEvents, m.getLifecycleEvents.length,
                typeof m.getCurrentSession, m.getCurrentSession.length, typeof m.onAppStateChange]);
        m.onAppStateChange((event) => report({event, record: m.getLifecycleEvents()}));
        report(m.getLifecycleEvents('extra', 'arguments'));
        report(m.getCurrentSession());
    )JS");
    std::vector<Value> reports = harness.reports(3);
    EXPECT_EQ(reports[0], Value(Array{true, true, "function", 0, "function", 0, "function"}));
    ASSERT_TRUE(reports[1].asArray());
    EXPECT_THAT(typesOf(*reports[1].asArray()), ElementsAre("foreground"));
    EXPECT_EQ(reports[1], Value(synchronisedRecord()));
    const Dictionary* session = reports[2].asDictionary();
    ASSERT_TRUE(session);
    EXPECT_EQ(*session->find("isActive"), Value(true));

    setApplicationState(State::Background);
    reports = harness.reports(5);
    std::vector<std::string> states;
    for (std::size_t i = 3; i < 5; ++i) {
        const Dictionary* report = reports[i].asDictionary();
        ASSERT_TRUE(report);
        const Dictionary* event = report->find("event")->asDictionary();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->size(), 2u);
        states.push_back(event->find("state")->asString() ? *event->find("state")->asString() : "<not text>");
        // Each listener call comes after its transition was recorded.
        EXPECT_GE(report->find("record")->asArray()->size(), i - 1);
    }
    EXPECT_THAT(states, ElementsAre("inactive", "background"));
    EXPECT_THAT(typesOf(synchronisedRecord()), ElementsAre("foreground", "inactive", "background"));
    EXPECT_EQ(harness.offThreadReports(), 0);
}

} // namespace
} // namespace parvoxen::tests
