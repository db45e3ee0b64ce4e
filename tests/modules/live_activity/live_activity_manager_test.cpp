// LiveActivityManager through the runtime: small scripts call it on simulated
// devices and the tests check what the script receives, what ActivityKit holds
// and what the module's monitoring does.

#include "tests/modules/live_activity/live_activity_test_support.h"

#include "platform/foundation/coding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace parvoxen::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Start data with a title and an ISO stale date; tests expect the text kept verbatim as the data
// and the date parsed into the content.
constexpr const char* kStartWithStaleDate =
    R"(m.startActivity('{"title":"Bus 12","staleDate":"2025-06-01T18:30:00.000Z"}'))";

std::string tokenHexOf(const std::string& id)
{
    auto activity = currentActivity(id);
    std::optional<foundation::Bytes> token = activity ? activity->pushToken() : std::nullopt;
    return token ? LiveActivityManager::hexEncodeToken(*token) : std::string("<none>");
}

TEST(LiveActivityModuleTest, ExportsItsMethodsInOrderWithTheirArguments)
{
    TestDevice device;
    ModuleScript script;
    const runtime::ModuleEntry* entry = script.harness().runtime().modules().find("LiveActivityManager");
    ASSERT_NE(entry, nullptr);
    std::vector<std::pair<std::string, std::vector<std::string>>> methods;
    // Each bound method is recorded with its script name and argument names, for the ordered check
    // below.
    for (const runtime::BoundMethod& method : entry->methods) {
        methods.emplace_back(method.scriptName, method.argumentNames);
        // Only addListener and removeListeners may be synchronous.
        EXPECT_FALSE(method.invoker->synchronous() && method.scriptName != "addListener" &&
                     method.scriptName != "removeListeners")
            << method.scriptName;
        // A method returns a promise exactly when it takes two or more arguments, the last two
        // being resolve and reject. For example, listAllActivities (two) returns one, and
        // addListener (one) does not.
        EXPECT_EQ(method.invoker->returnsPromise(), method.argumentNames.size() >= 2) << method.scriptName;
    }
    using Method = std::pair<std::string, std::vector<std::string>>;
    // ElementsAre checks the order of the export as well as its contents.
    EXPECT_THAT(methods, ElementsAre(Method{"supportedEvents", {}}, Method{"startActivity", {"data", "resolve", "reject"}},
                                     Method{"listAllActivities", {"resolve", "reject"}},
                                     Method{"endActivity", {"id", "resolve", "reject"}},
                                     Method{"updateActivity", {"id", "data", "resolve", "reject"}},
                                     Method{"getPushTokenForActivity", {"id", "resolve", "reject"}},
                                     Method{"addListener", {"eventName"}}, Method{"removeListeners", {"count"}}));

    // The script's call of supportedEvents answers nothing and changes nothing.
    EXPECT_EQ(script.resolved("m.supportedEvents()"), Value("<undefined>"));
    // With no activities on the device, the list resolves to an empty array, not null.
    EXPECT_EQ(script.resolved("m.listAllActivities()"), Value(Array{}));
}

TEST(LiveActivityModuleTest, AreActivitiesEnabledFollowsTheUserWhateverTheSystem)
{
    struct Case {
        Dictionary profile;
        bool enabled;
    };
    // Only the user's liveActivitiesEnabled flag turns the answer off; an older system version or
    // the Mac flag leaves it true.
    const std::vector<Case> cases = {
        {{}, true},
        {{{"liveActivitiesEnabled", false}}, false},
        {{{"systemVersion", "16.1"}}, true},
        {{{"isiOSAppOnMac", true}}, true},
    };
    for (const Case& c : cases) {
        TestDevice device(c.profile);
        ModuleScript script;
        // areActivitiesEnabled is read as a property, not called.
        EXPECT_EQ(script.resolved("m.areActivitiesEnabled"), Value(c.enabled));
    }
}

TEST(LiveActivityModuleTest, StartSendsTheTokenItHasBeforeResolving)
{
    // Runs once with a device that hands out a token on request and once with one that does not.
    for (bool tokenOnRequest : {true, false}) {
        SCOPED_TRACE(tokenOnRequest ? "token at once" : "no token yet");
        TestDevice device({{"pushTokenOnRequest", tokenOnRequest}});
        // The unmonitored variant records monitoring calls instead of running them, so any event
        // seen here comes from startActivity itself.
        ModuleScript script(&unmonitoredRegistry());

        const Value id = script.resolved(kStartWithStaleDate);
        ASSERT_TRUE(id.asString());
        // Events reported before the call's outcome, so one found here was sent before the promise
        // settled.
        const std::vector<Dictionary> events = script.eventsDuringLastCall();
        if (tokenOnRequest) {
            ASSERT_EQ(events.size(), 1u) << "one event, handed over before the promise settled";
            EXPECT_EQ(text(events[0], "id"), *id.asString());
            EXPECT_EQ(text(events[0], "token"), tokenHexOf(*id.asString()));
            // Each byte shows as two hex digits, so 64 characters means a 32-byte token.
            EXPECT_EQ(text(events[0], "token").size(), 64u);
        } else {
            EXPECT_THAT(events, IsEmpty());
        }
        // The data comes back exactly as it was passed, stale date included.
        EXPECT_EQ(script.resolved("m.listAllActivities()"),
                  Value(Array{Dictionary{{"id", *id.asString()},
                                         {"data", R"({"title":"Bus 12","staleDate":"2025-06-01T18:30:00.000Z"})"}}}));
        // The total event count equals the count during the start, so no token event follows
        // later.
        EXPECT_THAT(script.events(), ::testing::SizeIs(events.size())) << "nothing is sent afterwards";

        auto module = std::dynamic_pointer_cast<UnmonitoredLiveActivityManager>(script.module());
        ASSERT_TRUE(module);
        // Monitoring is started exactly once for the new id, whether or not a token came at once.
        EXPECT_THAT(module->monitoredIds(), ElementsAre(*id.asString()));
        auto activity = currentActivity(*id.asString());
        ASSERT_TRUE(activity);
        // The stale date is parsed from the ISO text into seconds since 1970, and the relevance
        // score stays 0.
        EXPECT_EQ(activity->content().staleDate, foundation::Date{1748802600});
        EXPECT_EQ(activity->content().relevanceScore, 0.0);
        // One platform request is logged, with token push type and empty attributes.
        std::vector<Dictionary> requests = device.logged("activity.request");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(text(requests[0], "pushType"), "token");
        EXPECT_EQ(*requests[0].find("attributes"), Value(Dictionary{}));
    }
}

// The code is "Error requesting Live Activity " + description + ".". A description that already
// ends with a period yields "..", as in the second case. The message is empty and the domain is
// ActivityKit's.
TEST(LiveActivityModuleTest, ARefusedRequestRejectsWithItsDescriptionInTheCode)
{
    struct Case {
        Dictionary profile;
        std::string code;
    };
    const std::vector<Case> cases = {
        {{{"activityRequestError", "Too many activities"}}, "Error requesting Live Activity Too many activities."},
        {{{"liveActivitiesEnabled", false}},
         "Error requesting Live Activity The user has turned off Live Activities for this app.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TestDevice device(c.profile);
        ModuleScript script;
        EXPECT_EQ(script.call(R"(m.startActivity('{"title":"x"}'))"),
                  Dictionary({{"rejected", Dictionary{{"code", c.code},
                                                      {"message", ""},
                                                      {"domain", activitykit::kActivityErrorDomain}}}}));
        // A refused start leaves nothing behind: no activity, no event, no monitoring entry.
        EXPECT_EQ(script.resolved("m.listAllActivities()"), Value(Array{}));
        EXPECT_THAT(script.events(), IsEmpty());
        EXPECT_THAT(script.module()->monitoredActivityIds(), IsEmpty());
    }
}

TEST(LiveActivityModuleTest, WhenNothingCanBeStoredStartRejectsAndUpdateAndEndResolveWithALogLine)
{
    TestDevice device;
    ModuleScript script(&unmonitoredRegistry());
    const Value started = script.resolved(R"(m.startActivity('{"v":1}'))");
    ASSERT_TRUE(started.asString());
    const std::string id = *started.asString();
    // The activities' directory becomes a file.
    const std::filesystem::path store = device.dataDirectory() / "ActivityKit";
    std::filesystem::remove_all(store);
    std::ofstream(store) << "not a directory";
    // Baseline, so that only events caused by the calls below are counted.
    const std::size_t eventsBefore = script.events().size();

    ::testing::internal::CaptureStderr();
    const Dictionary refused = script.call(R"(m.startActivity('{"v":2}'))");
    const Value updated = script.resolved("m.updateActivity('" + id + R"(', '{"v":3}'))");
    const Value ended = script.resolved("m.endActivity('" + id + "')");
    const std::string log = ::testing::internal::GetCapturedStderr();

    // Exactly one failure is logged, from the second start; its description is reused to build the
    // expected code.
    const std::vector<Dictionary> failures = device.logged("activity.requestFailed");
    ASSERT_EQ(failures.size(), 1u);
    const std::string description = text(failures[0], "description");
    EXPECT_THAT(description, ::testing::HasSubstr("could not be kept"));
    EXPECT_EQ(refused, Dictionary({{"rejected", Dictionary{{"code", "Error requesting Live Activity " + description + "."},
                                                           {"message", ""},
                                                           {"domain", activitykit::kActivityErrorDomain}}}}));
    EXPECT_EQ(script.events().size(), eventsBefore) << "no token event for a refused start";
    auto module = std::dynamic_pointer_cast<UnmonitoredLiveActivityManager>(script.module());
    ASSERT_TRUE(module);
    // Only the first, successful start asked for monitoring.
    EXPECT_THAT(module->monitoredIds(), ElementsAre(id)) << "nothing to monitor for a refused start";
    // The failed start is logged as requestFailed, not as a second request.
    EXPECT_EQ(device.logged("activity.request").size(), 1u);

    // Neither has a way to fail: they resolve as ever, and the log says what was not kept.
    EXPECT_EQ(updated, Value());
    EXPECT_EQ(ended, Value());
    EXPECT_THAT(currentActivityIds(), IsEmpty());
    EXPECT_THAT(log, ::testing::HasSubstr("activity " + id + " is updated, but the change could not be kept"));
    EXPECT_THAT(log, ::testing::HasSubstr("activity " + id + " has ended, but the end could not be kept"));
}

// On iOS 16.1 start and update do nothing; on a Mac all five do nothing. The
// device keeps one activity from an earlier launch, and the module has a
// monitoring task recorded for it.
TEST(LiveActivityModuleTest, GatesOfTheSystemVersionAndTheMac)
{
    // listed and token are what the list and token calls resolve; ends tells whether endActivity
    // takes effect.
    struct Case {
        std::string name;
        Dictionary profile;
        Value listed;
        Value token;
        bool ends;
    };
    const Value kept = Array{Dictionary{{"id", "kept-1"}, {"data", R"({"v":1})"}}};
    const std::vector<Case> cases = {
        {"iOS 16.1", {{"systemVersion", "16.1"}}, kept, "0a0b", true},
        {"Mac", {{"isiOSAppOnMac", true}}, Array{}, Value(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One activity is kept from an earlier launch, with token hex 0a0b.
        TestDevice device(c.profile, {{"kept-1", R"({"v":1})", "0a0b"}});
        ModuleScript script;
        auto module = script.module();
        // A monitoring task is recorded by hand for the kept activity, so the effect of end on it
        // can be checked.
        module->startTokenMonitoring(currentActivity("kept-1"), "kept-1");
        const dispatch::Task monitoring = *module->tokenMonitoringTask("kept-1");

        // Start resolves null without asking the platform, as the empty request logs below
        // confirm.
        EXPECT_EQ(script.resolved(R"(m.startActivity('{"title":"new"}'))"), Value());
        EXPECT_EQ(script.resolved(R"(m.updateActivity('kept-1', '{"v":2}'))"), Value());
        // On 16.1 list and token still work; on a Mac the list is empty and the token null.
        EXPECT_EQ(script.resolved("m.listAllActivities()"), c.listed);
        EXPECT_EQ(script.resolved("m.getPushTokenForActivity('kept-1')"), c.token);
        EXPECT_EQ(script.resolved("m.endActivity('kept-1')"), Value());

        EXPECT_THAT(device.logged("activity.request"), IsEmpty());
        EXPECT_THAT(device.logged("activity.requestFailed"), IsEmpty()) << "the platform is not asked";
        EXPECT_THAT(device.logged("activity.update"), IsEmpty());
        // Where end works, it removes the activity and its map entry and cancels the recorded
        // task.
        if (c.ends) {
            EXPECT_THAT(currentActivityIds(), IsEmpty());
            EXPECT_THAT(module->monitoredActivityIds(), IsEmpty());
            EXPECT_TRUE(monitoring.isCancelled());
        } else {
            EXPECT_THAT(currentActivityIds(), ElementsAre("kept-1"));
            // The update did nothing: the data is still what was kept.
            EXPECT_EQ(currentActivity("kept-1")->contentState().data, R"({"v":1})");
            EXPECT_THAT(module->monitoredActivityIds(), ElementsAre("kept-1"));
            EXPECT_FALSE(monitoring.isCancelled());
        }
    }
}

TEST(LiveActivityModuleTest, StartListUpdateTokenAndEnd)
{
    TestDevice device;
    ModuleScript script;
    auto module = script.module();

    const Value started = script.resolved(kStartWithStaleDate);
    ASSERT_TRUE(started.asString());
    const std::string id = *started.asString();
    // The start's event is among the reports that came before its own outcome.
    ASSERT_FALSE(script.eventsDuringLastCall().empty()) << "the start's own event comes before its promise";
    for (const Dictionary& event : script.eventsDuringLastCall())
        EXPECT_EQ(event, (Dictionary{{"id", id}, {"token", tokenHexOf(id)}}));
    // Copy of the task handle, checked after end to see that it was cancelled.
    std::optional<dispatch::Task> monitoring = module->tokenMonitoringTask(id);
    ASSERT_TRUE(monitoring);

    // The new data has no stale date, so the content has none any more.
    EXPECT_EQ(script.resolved(R"(m.updateActivity(')" + id + R"(', 'later, not JSON'))"), Value());
    EXPECT_EQ(currentActivity(id)->contentState().data, "later, not JSON");
    EXPECT_EQ(currentActivity(id)->content().staleDate, std::nullopt);
    // Taken before the call, so an empty staleDate text must give a date no earlier than this.
    const foundation::Date before = foundation::Date::now();
    EXPECT_EQ(script.resolved(R"(m.updateActivity(')" + id + R"(', '{"staleDate":""}'))"), Value());
    ASSERT_TRUE(currentActivity(id)->content().staleDate);
    EXPECT_GE(currentActivity(id)->content().staleDate->secondsSince1970, before.secondsSince1970);
    // The list shows the latest data text.
    EXPECT_EQ(script.resolved("m.listAllActivities()"), Value(Array{Dictionary{{"id", id}, {"data", R"({"staleDate":""})"}}}));

    EXPECT_EQ(script.resolved("m.getPushTokenForActivity('" + id + "')"), Value(tokenHexOf(id)));

    EXPECT_EQ(script.resolved("m.endActivity('" + id + "')"), Value());
    // Settled only after the platform's end returned and the monitoring stopped.
    EXPECT_THAT(currentActivityIds(), IsEmpty());
    EXPECT_TRUE(monitoring->isCancelled());
    EXPECT_THAT(module->monitoredActivityIds(), IsEmpty());
    std::vector<Dictionary> ends = device.logged("activity.end");
    ASSERT_EQ(ends.size(), 1u);
    // The end uses immediate dismissal and the last content the activity had.
    EXPECT_EQ(text(ends[0], "dismissalPolicy"), "immediate");
    EXPECT_EQ(*ends[0].find("contentState"), Value(Dictionary{{"data", R"({"staleDate":""})"}}))
        << "ended with the content it had";

    // A gone activity: every call still resolves null.
    EXPECT_EQ(script.resolved("m.getPushTokenForActivity('" + id + "')"), Value());
    EXPECT_EQ(script.resolved("m.updateActivity('" + id + "', '{}')"), Value());
    EXPECT_EQ(script.resolved("m.endActivity('" + id + "')"), Value());
    EXPECT_EQ(device.logged("activity.end").size(), 1u);
}

TEST(LiveActivityModuleTest, EndStopsTheMonitoringOfAnIdEvenWithoutAnActivity)
{
    TestDevice device;
    ModuleScript script;
    auto module = script.module();
    const Value started = script.resolved(R"(m.startActivity('{}'))");
    ASSERT_TRUE(started.asString());
    const std::string id = *started.asString();

    // One id names no activity and the other is empty; each gets a task recorded against the real
    // activity.
    for (const std::string ghost : {"no-such-activity", ""}) {
        module->startTokenMonitoring(currentActivity(id), ghost);
        const dispatch::Task ghostTask = *module->tokenMonitoringTask(ghost);
        // A null id is the empty text.
        const std::string argument = ghost.empty() ? "null" : "'" + ghost + "'";
        EXPECT_EQ(script.resolved("m.endActivity(" + argument + ")"), Value());
        EXPECT_TRUE(ghostTask.isCancelled());
        // Ending the ghost cancels its task and drops its entry, leaving only the real id.
        EXPECT_THAT(module->monitoredActivityIds(), ElementsAre(id));
    }
    EXPECT_THAT(currentActivityIds(), ElementsAre(id));
    // The real activity and its task are untouched by the ghost ends.
    EXPECT_FALSE(module->tokenMonitoringTask(id)->isCancelled());
}

TEST(LiveActivityModuleTest, NullTextsAreEmptyTexts)
{
    TestDevice device;
    ModuleScript script;
    // Null data is stored as an empty string.
    const Value started = script.resolved("m.startActivity(null)");
    ASSERT_TRUE(started.asString());
    EXPECT_EQ(script.resolved("m.listAllActivities()"), Value(Array{Dictionary{{"id", *started.asString()}, {"data", ""}}}));
    // A null id matches no activity, so nothing is updated and no update is logged.
    EXPECT_EQ(script.resolved("m.updateActivity(null, null)"), Value());
    EXPECT_EQ(script.resolved("m.getPushTokenForActivity(null)"), Value());
    EXPECT_EQ(script.resolved("m.endActivity(undefined)"), Value());
    EXPECT_THAT(currentActivityIds(), ElementsAre(*started.asString()));
    EXPECT_THAT(device.logged("activity.update"), IsEmpty());

    // What cannot be a text is the runtime's TypeError, and the module is not called.
    Dictionary refused = script.call("m.startActivity(42)");
    EXPECT_TRUE(refused.contains("rejected"));
    EXPECT_EQ(currentActivityIds().size(), 1u);
}

TEST(LiveActivityModuleTest, ListsGreatestIdFirstAndFindsIdsAsUnicodeText)
{
    // The kept id is decomposed while the script passes the composed form, so lookups must treat
    // the two as the same text.
    const std::string eCombining = "e\xCC\x81"; // é decomposed; the script passes it composed
    TestDevice device({}, {{"b", R"({"n":"b"})", std::nullopt},
                           {"c", "plain words", std::nullopt},
                           {"a", R"({"n":"a"})", std::nullopt},
                           {"B", R"({"n":"B"})", std::nullopt},
                           {eCombining, R"({"n":"é"})", "00ff"}});
    ModuleScript script;

    const Value listed = script.resolved("m.listAllActivities()");
    // The list is in descending code-point order: é, then c, b, a, and uppercase B last because it
    // sorts before every lowercase letter.
    EXPECT_EQ(listed, Value(Array{Dictionary{{"id", eCombining}, {"data", R"({"n":"é"})"}},
                                  Dictionary{{"id", "c"}, {"data", "plain words"}},
                                  Dictionary{{"id", "b"}, {"data", R"({"n":"b"})"}},
                                  Dictionary{{"id", "a"}, {"data", R"({"n":"a"})"}},
                                  Dictionary{{"id", "B"}, {"data", R"({"n":"B"})"}}}));
    // Sorting works on a copy; ActivityKit keeps its own order.
    EXPECT_THAT(currentActivityIds(), ElementsAre("b", "c", "a", "B", eCombining)) << "ActivityKit's list is unchanged";

    // The composed id finds the decomposed activity and its kept token.
    EXPECT_EQ(script.resolved("m.getPushTokenForActivity('\\u00e9')"), Value("00ff"));
    EXPECT_EQ(script.resolved("m.getPushTokenForActivity('b')"), Value()) << "no token yet";
    EXPECT_EQ(script.resolved(R"(m.updateActivity('\u00e9', '{"n":2}'))"), Value());
    EXPECT_EQ(currentActivity(eCombining)->contentState().data, R"({"n":2})");
    EXPECT_EQ(script.resolved("m.endActivity('\\u00e9')"), Value());
    EXPECT_THAT(currentActivityIds(), ElementsAre("b", "c", "a", "B"));
    // 'A' matches neither 'a' nor 'B', so nothing ends.
    EXPECT_EQ(script.resolved("m.endActivity('A')"), Value()) << "letter case counts";
    EXPECT_THAT(currentActivityIds(), ElementsAre("b", "c", "a", "B"));
}

TEST(LiveActivityModuleTest, RestartingMonitoringCancelsTheOldTaskFirst)
{
    // No token on request, so only the tokens issued below produce events.
    TestDevice device({{"pushTokenOnRequest", false}});
    ModuleScript script;
    auto module = script.module();
    const Value started = script.resolved(R"(m.startActivity('{}'))");
    ASSERT_TRUE(started.asString());
    const std::string id = *started.asString();
    const dispatch::Task first = *module->tokenMonitoringTask(id);

    // Restarting for the same id cancels the first task, leaves the new one running, and keeps one
    // entry.
    module->startTokenMonitoring(currentActivity(id), id);
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(module->tokenMonitoringTask(id)->isCancelled());
    EXPECT_THAT(module->monitoredActivityIds(), ElementsAre(id));

    // Only the new task sends: each token arrives once.
    auto center = activitykit::ActivityCenter::current();
    ASSERT_TRUE(center->issuePushToken(id, foundation::Bytes{{0x01, 0xab}}));
    // The test waits for the first event before issuing the second, so their order is fixed.
    script.waitForEvents(1);
    ASSERT_TRUE(center->issuePushToken(id, foundation::Bytes{{0x02}}));
    // If the old task still sent, a second 01ab would come before 02.
    EXPECT_THAT(script.waitForEvents(2), ElementsAre(Dictionary{{"id", id}, {"token", "01ab"}},
                                                     Dictionary{{"id", id}, {"token", "02"}}));
}

TEST(LiveActivityModuleTest, EventsGoThroughTheNewestInstance)
{
    TestDevice device({{"pushTokenOnRequest", false}});
    ModuleScript first;
    const Value started = first.resolved(R"(m.startActivity('{}'))");
    ASSERT_TRUE(started.asString());
    const std::string id = *started.asString();
    // shared() points at the most recently created instance.
    EXPECT_EQ(LiveActivityManager::shared(), first.module());

    // A reload: a new runtime with a new instance, which takes over.
    ModuleScript second;
    EXPECT_EQ(LiveActivityManager::shared(), second.module());
    // Map entries belong to each instance, so the new one starts with none.
    EXPECT_THAT(second.module()->monitoredActivityIds(), IsEmpty()) << "each instance knows only its own tasks";
    // The token is for an activity started through the first instance, yet its event reaches the
    // second script.
    ASSERT_TRUE(activitykit::ActivityCenter::current()->issuePushToken(id, foundation::Bytes{{0xfe, 0x01}}));
    EXPECT_THAT(second.waitForEvents(1), ElementsAre(Dictionary{{"id", id}, {"token", "fe01"}}));
    // The first instance still answers calls but receives no events.
    EXPECT_EQ(first.resolved("m.listAllActivities().then((list) => list.length)"), Value(1));
    EXPECT_THAT(first.events(), IsEmpty());

    // The old instance still ends what it started.
    EXPECT_EQ(first.resolved("m.endActivity('" + id + "')"), Value());
    EXPECT_THAT(first.module()->monitoredActivityIds(), IsEmpty());
}

} // namespace
} // namespace parvoxen::tests
