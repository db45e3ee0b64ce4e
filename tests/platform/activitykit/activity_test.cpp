/*
 * Checks how activities are requested, refused, listed, updated, ended and kept across relaunches,
 * how push tokens reach their streams, how a damaged activities file is repaired, and how pushed
 * states are decoded, plus the write batching of PendingWrites and the hex codec. The ActivityTest
 * fixture builds a fresh device on one temporary directory at each relaunch and gives each launch
 * its own numbered log, so eventsNamed reads only the current launch's events. Tests act by direct
 * calls, by control lines run through a private channel, or by editing the kept file between
 * launches.
 */
#include "platform/activitykit/activity.h"

#include "platform/activitykit/activity_authorization_info.h"
#include "platform/activitykit/control_commands.h"
#include "platform/activitykit/hex.h"
#include "platform/activitykit/pending_writes.h"
#include "platform/foundation/json.h"
#include "tests/platform/activitykit/activity_test_support.h"
#include "tests/platform/foundation/file_contents.h"
#include "tests/support/device_log_reader.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <set>

namespace activitykit::tests {
namespace {

using foundation::Bytes;
using foundation::Dictionary;
using foundation::Value;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::eventsNamed;

// Upper-case hexadecimal in groups of 8-4-4-4-12, version 4, variant 10.
bool isVersion4Uuid(const std::string& id)
{
    // The length is checked first so that indexing 14 and 19 stays in range; index 14 holds the
    // version digit and index 19 the variant digit, which must be one of 8, 9, A or B.
    if (id.size() != 36 || id[14] != '4' || std::string("89AB").find(id[19]) == std::string::npos)
        return false;
    // Only positions 8, 13, 18 and 23 may hold a dash; every other position must be an upper-case
    // hex digit, so a lower-case id fails.
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : std::string("0123456789ABCDEF").find(id[i]) == std::string::npos)
            return false;
    }
    return true;
}

class ActivityTest : public ::testing::Test {
protected:
    // Installs a fresh device on `directory`, as a relaunch on the same phone would.
    void relaunch(const Dictionary& profile = {})
    {
        // The current device is destroyed before the next one is built on the same directory, so
        // the new one sees only what the old one left on disk.
        scope.reset();
        // Each launch gets its own log: SetUp makes launch 1 log to device-1.log, and the first
        // relaunch in a test moves to device-2.log.
        scope.emplace(makeDevice(directory.path(), profile, "device-" + std::to_string(++launches) + ".log"));
    }

    // Follows the counter, so it always names the log of the latest launch.
    std::filesystem::path logFile() const { return directory.path() / ("device-" + std::to_string(launches) + ".log"); }
    std::filesystem::path storeFile() const { return directory.path() / "data" / "ActivityKit" / "activities.json"; }

    // On refusal it records a non-fatal failure and returns nullptr, which is why callers still
    // ASSERT_TRUE the result.
    std::shared_ptr<Trip> request(const std::string& data, std::optional<PushType> pushType = PushType::token)
    {
        foundation::Result<std::shared_ptr<Trip>> activity = requestAndWait(TripAttributes{"north"}, tripContent(data), pushType);
        if (!activity) {
            ADD_FAILURE() << activity.error().localizedDescription();
            return nullptr;
        }
        return activity.value();
    }

    // Runs control lines through a channel of the test's own and waits until all ran.
    void control(const std::string& lines)
    {
        // A new numbered file per call, so an earlier control file is never overwritten while a
        // channel might still read it.
        const std::filesystem::path file = directory.path() / ("control-" + std::to_string(++controls));
        std::ofstream(file) << lines;
        device::ControlChannel channel;
        registerControlCommands(channel);
        bool ended = false;
        // The callback flips ended once the channel has run through the file; the main queue is
        // then served until that happens, so the commands' effects are visible on return.
        ASSERT_TRUE(channel.start(file.string(), [&] { ended = true; }));
        ASSERT_TRUE(testing_support::serveMainUntil([&] { return ended; }));
    }

    // The ids the activities file holds now.
    std::vector<std::string> storedIds() const
    {
        // Reads the file as it is on disk now, not the in-memory list; an unparsable file yields
        // an empty list.
        foundation::Result<Value> stored = foundation::parseJson(testing_support::fileContents(storeFile()));
        std::vector<std::string> result;
        // The ids come out in file order.
        if (stored)
            for (const Value& entry : *stored.value().asDictionary()->find("activities")->asArray())
                result.push_back(text(*entry.asDictionary(), "id"));
        return result;
    }

    // Requests an activity whose completion holds the store queue until the
    // answer's release(): changes made meanwhile wait for the next write.
    struct HeldStoreQueue {
        // The first activity, available as soon as its completion has started.
        std::shared_ptr<Trip> first;
        // Setting this lets the blocked completion return and the store queue go on.
        std::promise<void> release;
    };
    std::unique_ptr<HeldStoreQueue> holdStoreQueue()
    {
        auto held = std::make_unique<HeldStoreQueue>();
        // The promise is move-only, so it is held by shared_ptr and the release future is shared,
        // letting the completion capture only copyable handles.
        auto kept = std::make_shared<std::promise<std::shared_ptr<Trip>>>();
        std::future<std::shared_ptr<Trip>> first = kept->get_future();
        std::shared_future<void> released = held->release.get_future().share();
        Trip::request(TripAttributes{"north"}, tripContent("first"), PushType::token,
                      [kept, released](foundation::Result<std::shared_ptr<Trip>> requested) {
                          // Passes the activity out before blocking, so first.get() below returns
                          // while the completion is still waiting on release.
                          kept->set_value(requested ? requested.value() : nullptr);
                          released.wait();
                      });
        // Blocks until the completion has started; from here on the store queue stays held until
        // the test sets release.
        held->first = first.get();
        return held;
    }

    static std::vector<std::string> ids(const std::vector<std::shared_ptr<Trip>>& activities)
    {
        std::vector<std::string> result;
        for (const auto& activity : activities)
            result.push_back(activity->id());
        return result;
    }

    // One directory for the whole test, so every relaunch reads and writes the same data folder.
    testing_support::TemporaryDirectory directory;
    int launches = 0;
    int controls = 0;
    std::optional<device::ScopedDevice> scope;

    // Every test starts on launch 1 with the default profile.
    void SetUp() override { relaunch(); }
};

TEST_F(ActivityTest, RequestsAreListedInRequestOrderWithStableIds)
{
    // A fresh directory holds no activities.
    EXPECT_THAT(Trip::activities(), IsEmpty());
    auto first = request(R"({"step":1})");
    // The content is taken as opaque text: non-JSON and an empty string are both accepted.
    auto second = request("not JSON at all");
    auto third = request("");
    ASSERT_TRUE(first && second && third);

    std::set<std::string> distinct;
    for (const auto& activity : {first, second, third}) {
        EXPECT_TRUE(isVersion4Uuid(activity->id())) << activity->id();
        distinct.insert(activity->id());
    }
    // Three different ids, one per request.
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_THAT(ids(Trip::activities()), ElementsAre(first->id(), second->id(), third->id()));
    // Listing twice gives the same order and the same ids.
    EXPECT_EQ(ids(Trip::activities()), ids(Trip::activities()));
    // The listing is per attributes type: only Trip was requested, so Score has none.
    EXPECT_THAT(Score::activities(), IsEmpty());
    // Index 1 is the second request, since the list keeps request order.
    EXPECT_EQ(Trip::activities()[1]->contentState().data, "not JSON at all");

    // One activity.request event per request, in order, carrying the content as an object, the
    // attributes and the push type name.
    std::vector<Dictionary> requests = eventsNamed(logFile(), "activity.request");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(text(requests[0], "id"), first->id());
    EXPECT_EQ(*requests[0].find("contentState"), Value(Dictionary{{"data", R"({"step":1})"}}));
    EXPECT_EQ(*requests[0].find("attributes"), Value(Dictionary{{"route", "north"}}));
    EXPECT_EQ(text(requests[0], "pushType"), "token");
}

TEST_F(ActivityTest, RequestIsRefusedWithADescription)
{
    struct Case {
        Dictionary profile;
        ActivityErrorCode code;
        // Used for refusals whose wording comes from the platform rather than from the profile.
        std::string description; // empty: any non-empty text
    };
    // Disabled activities give Denied, a request error set in the profile gives Refused with that
    // very text, and a system version 16.1 gives Unsupported.
    const Case cases[] = {
        {{{"liveActivitiesEnabled", false}}, ActivityErrorCode::Denied, ""},
        {{{"activityRequestError", "Target maximum exceeded"}}, ActivityErrorCode::Refused, "Target maximum exceeded"},
        {{{"systemVersion", "16.1"}}, ActivityErrorCode::Unsupported, ""},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh device with its own profile and log, so the counts below are per
        // case.
        relaunch(c.profile);
        foundation::Result<std::shared_ptr<Trip>> refused =
            requestAndWait(TripAttributes{"north"}, tripContent("{}"), PushType::token);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().domain(), kActivityErrorDomain);
        EXPECT_EQ(refused.error().code(), static_cast<std::int64_t>(c.code));
        const std::string description = refused.error().localizedDescription();
        if (c.description.empty())
            EXPECT_FALSE(description.empty());
        else
            EXPECT_EQ(description, c.description);
        EXPECT_THAT(Trip::activities(), IsEmpty());
        std::vector<Dictionary> failures = eventsNamed(logFile(), "activity.requestFailed");
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(text(failures[0], "description"), description);
        // A refused request logs only the failure, never a request event.
        EXPECT_THAT(eventsNamed(logFile(), "activity.request"), IsEmpty());
    }
    // Authorization info follows the liveActivitiesEnabled profile key; the default profile leaves
    // it enabled.
    relaunch({{"liveActivitiesEnabled", false}});
    EXPECT_FALSE(ActivityAuthorizationInfo().areActivitiesEnabled());
    relaunch();
    EXPECT_TRUE(ActivityAuthorizationInfo().areActivitiesEnabled());
}

TEST_F(ActivityTest, ARequestThatCannotBeStoredFails)
{
    // Where the file should go, something that is not a directory.
    for (const std::filesystem::path& obstacle : {storeFile().parent_path(), storeFile().parent_path().parent_path()}) {
        // First the ActivityKit folder is a plain file, then the data folder itself.
        SCOPED_TRACE(obstacle.string());
        // Clears the previous iteration's obstacle so only one path blocks the store.
        std::filesystem::remove_all(directory.path() / "data");
        // Makes the folder that holds the obstacle: data for the first case, the test directory,
        // which exists already, for the second.
        std::filesystem::create_directories(obstacle.parent_path());
        std::ofstream(obstacle) << "not a directory";
        relaunch();

        foundation::Result<std::shared_ptr<Trip>> refused = requestAndWait(TripAttributes{"north"}, tripContent("{}"));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().domain(), kActivityErrorDomain);
        EXPECT_EQ(refused.error().code(), static_cast<std::int64_t>(ActivityErrorCode::PersistenceFailure));
        // The request fails as a whole: no activity is listed and no request event is logged.
        EXPECT_THAT(refused.error().localizedDescription(), HasSubstr("could not be kept"));
        EXPECT_THAT(Trip::activities(), IsEmpty());
        std::vector<Dictionary> failures = eventsNamed(logFile(), "activity.requestFailed");
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(text(failures[0], "description"), refused.error().localizedDescription());
        EXPECT_THAT(eventsNamed(logFile(), "activity.request"), IsEmpty());
    }
}

TEST_F(ActivityTest, ChangesMadeWhileAWriteIsInFlightShareTheNextWrite)
{
    // The first request's completion now blocks the store queue, so the 20 requests below all wait
    // behind it.
    std::unique_ptr<HeldStoreQueue> held = holdStoreQueue();
    ASSERT_TRUE(held->first);

    constexpr std::size_t kQueued = 20;
    std::mutex mutex;
    std::vector<std::size_t> storedWhenHeard; // guarded by mutex
    for (std::size_t i = 0; i < kQueued; ++i) {
        Trip::request(TripAttributes{"north"}, tripContent("queued"), PushType::token,
                      [&](foundation::Result<std::shared_ptr<Trip>> requested) {
                          ASSERT_TRUE(requested);
                          const std::vector<std::string> stored = storedIds();
                          EXPECT_THAT(stored, ::testing::Contains(requested.value()->id()))
                              << "a caller hears back once its activity is stored";
                          std::lock_guard lock(mutex);
                          storedWhenHeard.push_back(stored.size());
                      });
    }
    // Unblocks the queue; the changes that piled up meanwhile go out together.
    held->release.set_value();
    ASSERT_TRUE(testing_support::serveMainUntil([&] {
        std::lock_guard lock(mutex);
        return storedWhenHeard.size() == kQueued;
    }));
    std::lock_guard lock(mutex);
    // Every completion saw 21 ids, the first plus all 20 queued; separate writes would have shown
    // counts rising from 2 to 21.
    EXPECT_THAT(storedWhenHeard, ::testing::Each(kQueued + 1)) << "one write held every queued request";
    EXPECT_EQ(eventsNamed(logFile(), "activity.request").size(), kQueued + 1);
}

TEST_F(ActivityTest, AWriteThatFailsFailsEveryRequestItHeld)
{
    std::unique_ptr<HeldStoreQueue> held = holdStoreQueue();
    ASSERT_TRUE(held->first);

    std::mutex mutex;
    std::vector<foundation::Error> failures; // guarded by mutex
    // Three requests wait behind the held queue and are expected to fail.
    for (int i = 0; i < 3; ++i) {
        Trip::request(TripAttributes{"north"}, tripContent("queued"), PushType::token,
                      [&](foundation::Result<std::shared_ptr<Trip>> requested) {
                          ASSERT_FALSE(requested);
                          std::lock_guard lock(mutex);
                          failures.push_back(requested.error());
                      });
    }
    std::atomic<bool> updated{false};
    // An update of the first activity also waits for the same next write.
    dispatch::Task::detached([&, first = held->first]() -> asio::awaitable<void> {
        co_await first->update(tripContent("updated"));
        updated = true;
    });
    // The update is visible in memory before its write; waiting for it makes sure the update is
    // pending before the folder is broken.
    ASSERT_TRUE(testing_support::serveMainUntil([&] { return held->first->contentState().data == "updated"; }));
    // Replaces the ActivityKit folder with a plain file so the next write fails.
    std::filesystem::remove_all(storeFile().parent_path());
    std::ofstream(storeFile().parent_path()) << "not a directory";

    ::testing::internal::CaptureStderr();
    held->release.set_value();
    // Waits for all three failed completions and for the update coroutine to return.
    const bool finished = testing_support::serveMainUntil([&] {
        std::lock_guard lock(mutex);
        return failures.size() == 3 && updated;
    });
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    // Each request held by the failed write fails with PersistenceFailure, and each logs its own
    // requestFailed event.
    for (const foundation::Error& failure : failures)
        EXPECT_EQ(failure.code(), static_cast<std::int64_t>(ActivityErrorCode::PersistenceFailure));
    EXPECT_EQ(eventsNamed(logFile(), "activity.requestFailed").size(), 3u);
    // The update has no way to fail: it stays in effect, and the log says it was not kept.
    EXPECT_THAT(ids(Trip::activities()), ElementsAre(held->first->id()));
    EXPECT_EQ(held->first->contentState().data, "updated");
    EXPECT_THAT(log, HasSubstr("activity " + held->first->id() + " is updated, but the change could not be kept"));
}

TEST_F(ActivityTest, PushTokenAtRequestFollowsTheProfileAndThePushType)
{
    auto withToken = request("{}");
    ASSERT_TRUE(withToken);
    // With the default profile a token comes with the request; it is 32 bytes and the same on
    // every read.
    ASSERT_TRUE(withToken->pushToken());
    EXPECT_EQ(withToken->pushToken()->data.size(), 32u);
    EXPECT_EQ(withToken->pushToken(), withToken->pushToken());
    // The request event logs that token hex-encoded.
    EXPECT_EQ(text(eventsNamed(logFile(), "activity.request")[0], "pushToken"), hexEncode(*withToken->pushToken()));

    auto withoutPushType = request("{}", std::nullopt);
    ASSERT_TRUE(withoutPushType);
    EXPECT_FALSE(withoutPushType->pushToken());
    // Without a push type no token is given and issuing one is refused, with text naming the push
    // type token.
    foundation::Status refused = ActivityCenter::current()->issuePushToken(withoutPushType->id(), Bytes{{1, 2}});
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().localizedDescription(), HasSubstr("push type token"));

    // With pushTokenOnRequest false the activity starts without a token even though it asked for
    // one.
    relaunch({{"pushTokenOnRequest", false}});
    auto waiting = request("{}");
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->pushToken());
}

TEST_F(ActivityTest, PushTokenUpdatesDeliverIssuedTokensUntilCancelled)
{
    // No token at request, so the stream below starts empty and delivers only issued tokens.
    relaunch({{"pushTokenOnRequest", false}});
    auto activity = request("{}");
    ASSERT_TRUE(activity);

    std::mutex mutex;
    std::vector<Bytes> received; // guarded by mutex
    std::atomic<bool> finished{false};
    dispatch::AsyncStream<Bytes> stream = activity->pushTokenUpdates();
    dispatch::Task task = dispatch::Task::detached([&, stream]() -> asio::awaitable<void> {
        while (std::optional<Bytes> token = co_await stream.next()) {
            std::lock_guard lock(mutex);
            received.push_back(std::move(*token));
        }
        finished = true;
    });
    auto count = [&] {
        std::lock_guard lock(mutex);
        return received.size();
    };

    // Two push-token lines; hex is decoded in either case, so 00ff10 gives {0x00, 0xff, 0x10} and
    // ABcd gives {0xab, 0xcd}.
    control("push-token " + activity->id() + " 00ff10\npush-token " + activity->id() + " ABcd\n");
    ASSERT_TRUE(testing_support::serveMainUntil([&] { return count() == 2; }));
    {
        std::lock_guard lock(mutex);
        EXPECT_THAT(received, ElementsAre(Bytes{{0x00, 0xff, 0x10}}, Bytes{{0xab, 0xcd}}));
    }
    // The current token is the last one issued.
    EXPECT_EQ(activity->pushToken(), (Bytes{{0xab, 0xcd}}));
    EXPECT_EQ(eventsNamed(logFile(), "activity.pushToken").size(), 2u);

    // Cancelling ends the stream loop, so finished is set.
    task.cancel();
    ASSERT_TRUE(testing_support::serveMainUntil([&] { return finished.load(); }));
    // Tokens issued after the cancellation reach nobody, and harm nothing.
    ASSERT_TRUE(ActivityCenter::current()->issuePushToken(activity->id(), Bytes{{7}}));
    EXPECT_EQ(count(), 2u);

    // Bad lines leave the activity alone.
    for (const auto& [id, hex] : {std::pair<std::string, std::string>{"NO-SUCH-ID", "00"}, {activity->id(), "0"},
                                  {activity->id(), "zz"}}) {
        control("push-token " + id + " " + hex + "\n");
        EXPECT_EQ(activity->pushToken(), (Bytes{{7}})) << hex;
    }
    // A direct issue to an unknown id fails and its text names that id.
    EXPECT_THAT(ActivityCenter::current()->issuePushToken("NO-SUCH-ID", Bytes{{1}}).error().localizedDescription(),
                HasSubstr("NO-SUCH-ID"));
}

TEST_F(ActivityTest, ALaterStreamStartsWithTheCurrentTokenAndFinishesWhenTheActivityEnds)
{
    auto activity = request("{}");
    ASSERT_TRUE(activity && activity->pushToken());
    const Bytes initial = *activity->pushToken();

    std::vector<Bytes> received; // read once the task finished
    std::atomic<bool> finished{false};
    // Opened after the request, so it begins with the token given at request time.
    dispatch::AsyncStream<Bytes> stream = activity->pushTokenUpdates();
    dispatch::Task::detached([&, stream]() -> asio::awaitable<void> {
        while (std::optional<Bytes> token = co_await stream.next())
            received.push_back(std::move(*token));
        finished = true;
    });
    ASSERT_TRUE(ActivityCenter::current()->issuePushToken(activity->id(), Bytes{{9}}));
    // Ending the activity finishes the stream without a cancel.
    await([&]() -> asio::awaitable<void> { co_await activity->end(std::nullopt, ActivityUIDismissalPolicy::immediate()); });
    ASSERT_TRUE(testing_support::serveMainUntil([&] { return finished.load(); }));
    // The initial token first, then the issued one.
    EXPECT_THAT(received, ElementsAre(initial, Bytes{{9}}));
}

TEST_F(ActivityTest, UpdateAndEnd)
{
    auto kept = request(R"({"v":0})");
    auto changing = request(R"({"v":1})");
    ASSERT_TRUE(kept && changing);

    const foundation::Date stale{1748802600.5};
    await([&]() -> asio::awaitable<void> { co_await changing->update(tripContent(R"({"v":2})", stale, 0.5)); });
    // Index 1 is changing, the second request; the update replaced state, stale date and relevance
    // score together.
    ActivityContent<TripAttributes::ContentState> content = Trip::activities()[1]->content();
    EXPECT_EQ(content.state.data, R"({"v":2})");
    EXPECT_EQ(content.staleDate, stale);
    EXPECT_EQ(content.relevanceScore, 0.5);
    std::vector<Dictionary> updates = eventsNamed(logFile(), "activity.update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(text(updates[0], "staleDate"), "2025-06-01T18:30:00.500Z");

    // An update without a stale date clears it.
    await([&]() -> asio::awaitable<void> { co_await changing->update(tripContent(R"({"v":3})")); });
    // The update fully replaces the content, so a missing stale date is cleared, not kept.
    EXPECT_EQ(changing->content().staleDate, std::nullopt);

    await([&]() -> asio::awaitable<void> {
        // Named: g++ 12 destroys nested temporaries of a co_await expression twice.
        std::optional<TripAttributes::ContentState> finalState = TripAttributes::ContentState{"final"};
        co_await changing->end(finalState, ActivityUIDismissalPolicy::immediate());
    });
    // An ended activity leaves the listing, yet the held handle still reads the final state it was
    // given.
    EXPECT_THAT(ids(Trip::activities()), ElementsAre(kept->id()));
    EXPECT_EQ(changing->contentState().data, "final");
    std::vector<Dictionary> ends = eventsNamed(logFile(), "activity.end");
    ASSERT_EQ(ends.size(), 1u);
    // The end event records the dismissal policy and the final state.
    EXPECT_EQ(text(ends[0], "dismissalPolicy"), "immediate");
    EXPECT_EQ(*ends[0].find("contentState"), Value(Dictionary{{"data", "final"}}));

    // An ended activity takes no more changes and ends once.
    await([&]() -> asio::awaitable<void> {
        co_await changing->update(tripContent("late"));
        co_await changing->end(std::nullopt, ActivityUIDismissalPolicy::immediate());
    });
    // Neither the late update nor the second end changes anything: still one end event and two
    // updates.
    EXPECT_EQ(changing->contentState().data, "final");
    EXPECT_EQ(eventsNamed(logFile(), "activity.end").size(), 1u);
    EXPECT_EQ(eventsNamed(logFile(), "activity.update").size(), 2u);

    // Every policy ends the activity at once; the state stays when none is given.
    await([&]() -> asio::awaitable<void> { co_await kept->end(std::nullopt, ActivityUIDismissalPolicy::defaultPolicy()); });
    EXPECT_THAT(Trip::activities(), IsEmpty());
    // Ending with no state keeps the last one.
    EXPECT_EQ(kept->contentState().data, R"({"v":0})");
}

TEST_F(ActivityTest, UpdateNeedsIOS162)
{
    auto activity = request("before");
    ASSERT_TRUE(activity);
    // The activity is found from the kept file on a device reporting 16.1.
    relaunch({{"systemVersion", "16.1"}});
    std::vector<std::shared_ptr<Trip>> found = Trip::activities();
    ASSERT_EQ(found.size(), 1u);
    // There the update is ignored, yet ending still removes the activity.
    await([&]() -> asio::awaitable<void> { co_await found[0]->update(tripContent("after")); });
    EXPECT_EQ(found[0]->contentState().data, "before");
    await([&]() -> asio::awaitable<void> { co_await found[0]->end(std::nullopt, ActivityUIDismissalPolicy::immediate()); });
    EXPECT_THAT(Trip::activities(), IsEmpty());
}

TEST_F(ActivityTest, ActivitiesOutlastARelaunch)
{
    // No tokens at request, so only the issued token of first is kept.
    relaunch({{"pushTokenOnRequest", false}});
    auto first = request(R"({"a":"b"})");
    auto second = request("second");
    auto ended = request("ended");
    ASSERT_TRUE(first && second && ended);
    ASSERT_TRUE(ActivityCenter::current()->issuePushToken(first->id(), Bytes{{0xde, 0xad}}));
    // Update and end both complete before the relaunch, so the file holds them.
    await([&]() -> asio::awaitable<void> {
        co_await second->update(tripContent("second, updated", foundation::Date{1e9}, 2));
        co_await ended->end(std::nullopt, ActivityUIDismissalPolicy::immediate());
    });

    relaunch();
    std::vector<std::shared_ptr<Trip>> found = Trip::activities();
    // The ended activity is gone and the rest keep request order after the relaunch.
    EXPECT_THAT(ids(found), ElementsAre(first->id(), second->id()));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->contentState().data, R"({"a":"b"})");
    EXPECT_EQ(found[0]->pushToken(), (Bytes{{0xde, 0xad}}));
    ActivityContent<TripAttributes::ContentState> content = found[1]->content();
    EXPECT_EQ(content.state.data, "second, updated");
    EXPECT_EQ(content.staleDate, foundation::Date{1e9});
    EXPECT_EQ(content.relevanceScore, 2);
    // second never had a token, and none appears after the relaunch even though this launch's
    // profile gives tokens at request.
    EXPECT_FALSE(found[1]->pushToken());

    // Tokens and ends after the relaunch are kept too.
    ASSERT_TRUE(ActivityCenter::current()->issuePushToken(found[1]->id(), Bytes{{1}}));
    await([&]() -> asio::awaitable<void> { co_await found[0]->end(std::nullopt, ActivityUIDismissalPolicy::immediate()); });
    relaunch();
    found = Trip::activities();
    EXPECT_THAT(ids(found), ElementsAre(second->id()));
    ASSERT_EQ(found.size(), 1u);
    // A token issued after a relaunch and an end done after it are both kept through the next one.
    EXPECT_EQ(found[0]->pushToken(), (Bytes{{1}}));
}

TEST_F(ActivityTest, AnUnreadableStoreIsMovedAsideAndNothingIsLost)
{
    std::filesystem::create_directories(storeFile().parent_path());
    // A file that parses as JSON but whose only entry has nothing but an id.
    const std::string garbage = R"({"version":1,"activities":[{"id":"X"}]})";
    std::ofstream(storeFile()) << garbage;
    relaunch();
    // The entry cannot be used, so nothing is listed.
    EXPECT_THAT(Trip::activities(), IsEmpty());

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(storeFile().parent_path())) {
        // The original is moved aside under a name starting with activities.json.corrupt-, so the
        // bad data stays on disk.
        if (entry.path().filename().string().starts_with("activities.json.corrupt-"))
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    // It is moved aside byte for byte.
    EXPECT_EQ(testing_support::fileContents(aside[0]), garbage);

    // After the repair, new activities are kept normally through a relaunch.
    auto activity = request("fresh");
    ASSERT_TRUE(activity);
    relaunch();
    EXPECT_THAT(ids(Trip::activities()), ElementsAre(activity->id()));
}

TEST_F(ActivityTest, BadEntriesAreDroppedAndTheGoodOnesKept)
{
    const std::string type = attributesTypeName(typeid(TripAttributes));
    // A complete, valid entry with the given id; each case breaks one field of the BAD entry
    // between two good ones.
    auto entry = [&](const std::string& id) {
        return R"({"id":")" + id + R"(","type":")" + type +
               R"(","attributes":"{}","contentState":"{\"data\":\"ok\"}","staleDate":null,"relevanceScore":0.0,)"
               R"("pushType":"token","pushToken":"0a0b"})";
    };
    struct Case {
        // Empty from means the whole BAD entry is replaced by to.
        std::string from; // in the entry "BAD"; empty: the whole entry is `to`
        std::string to;
        std::string named; // how the log names the entry
        std::string reason;
    };
    // Cases cover a missing field, an id that is not text, an id already used earlier, a stale
    // date that is text or beyond a double, a score that is text, a content state that is an
    // object instead of text, bad hex, an unknown push type, and an entry that is not an object.
    const std::vector<Case> cases = {
        {R"(,"relevanceScore":0.0)", "", R"(activities[1] (id "BAD"))", "relevanceScore"},
        {R"("id":"BAD")", R"("id":5)", "activities[1]:", "no id"},
        {R"("id":"BAD")", R"("id":"FIRST")", R"(activities[1] (id "FIRST"))", "listed earlier"},
        {R"("staleDate":null)", R"("staleDate":"tomorrow")", R"(activities[1] (id "BAD"))", "staleDate"},
        {R"("staleDate":null)", R"("staleDate":1e400)", R"(activities[1] (id "BAD"))", "staleDate"},
        {R"("relevanceScore":0.0)", R"("relevanceScore":"high")", R"(activities[1] (id "BAD"))", "relevanceScore"},
        {R"("contentState":"{\"data\":\"ok\"}")", R"("contentState":{"data":"ok"})", R"(activities[1] (id "BAD"))",
         "contentState"},
        {R"("pushToken":"0a0b")", R"("pushToken":"zz")", R"(activities[1] (id "BAD"))", "pushToken"},
        {R"("pushType":"token")", R"("pushType":"silent")", R"(activities[1] (id "BAD"))", "pushType"},
        {"", "42", "activities[1]:", "not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string bad = c.to;
        // Example: the first case deletes ,"relevanceScore":0.0 from the BAD entry, so it lacks a
        // score and the log names it activities[1] (id "BAD").
        if (!c.from.empty()) {
            bad = entry("BAD");
            bad.replace(bad.find(c.from), c.from.size(), c.to);
        }
        const std::string original =
            R"({"version":1,"activities":[)" + entry("FIRST") + "," + bad + "," + entry("LAST") + "]}";
        // Each case starts from an empty folder, so exactly one corrupt copy exists afterwards.
        std::filesystem::remove_all(storeFile().parent_path());
        std::filesystem::create_directories(storeFile().parent_path());
        std::ofstream(storeFile()) << original;

        ::testing::internal::CaptureStderr();
        // Stderr is captured across the relaunch, since the drop is reported there.
        relaunch();
        const std::vector<std::string> kept = ids(Trip::activities());
        const std::string log = ::testing::internal::GetCapturedStderr();
        // Only the bad entry is dropped; the good ones keep their order.
        EXPECT_THAT(kept, ElementsAre("FIRST", "LAST"));
        EXPECT_THAT(log, HasSubstr(c.named));
        EXPECT_THAT(log, HasSubstr(c.reason));

        // The original goes aside as it was; the file now holds the good entries.
        std::vector<std::filesystem::path> aside;
        for (const auto& file : std::filesystem::directory_iterator(storeFile().parent_path())) {
            if (file.path().filename().string().starts_with("activities.json.corrupt-"))
                aside.push_back(file.path());
        }
        ASSERT_EQ(aside.size(), 1u);
        // The log names the path the original was moved to.
        EXPECT_THAT(log, HasSubstr(aside[0].string()));
        EXPECT_EQ(testing_support::fileContents(aside[0]), original);
        foundation::Result<Value> now = foundation::parseJson(testing_support::fileContents(storeFile()));
        ASSERT_TRUE(now);
        // The rewritten file holds the two good entries exactly as they were written.
        EXPECT_EQ(*now.value().asDictionary()->find("activities"),
                  Value(foundation::Array{foundation::parseJson(entry("FIRST")).value(),
                                          foundation::parseJson(entry("LAST")).value()}));
    }
}

TEST_F(ActivityTest, KeptStatesAreDecodedByTheirTypesRules)
{
    // A kept state that the type no longer decodes is dropped when the type is first used.
    std::filesystem::create_directories(storeFile().parent_path());
    const std::string type = attributesTypeName(typeid(TripAttributes));
    // GOOD decodes, BAD has a number where the state's data is text, and ELSE belongs to a type
    // this launch never uses.
    Value store = Dictionary{
        {"version", 1},
        {"activities", foundation::Array{
             Dictionary{{"id", "GOOD"}, {"type", type}, {"attributes", "{}"}, {"contentState", R"({"data":"ok"})"},
                        {"staleDate", Value()}, {"relevanceScore", 0}, {"pushType", Value()}, {"pushToken", Value()}},
             Dictionary{{"id", "BAD"}, {"type", type}, {"attributes", "{}"}, {"contentState", R"({"data":5})"},
                        {"staleDate", Value()}, {"relevanceScore", 0}, {"pushType", Value()}, {"pushToken", Value()}},
             Dictionary{{"id", "ELSE"}, {"type", "unused::Type"}, {"attributes", "{}"}, {"contentState", "{}"},
                        {"staleDate", Value()}, {"relevanceScore", 0}, {"pushType", Value()}, {"pushToken", Value()}},
         }}};
    std::ofstream(storeFile()) << foundation::toJson(store).value();
    relaunch();

    // BAD is dropped when Trip is first used and logged as discarded; ELSE is simply not a Trip.
    EXPECT_THAT(ids(Trip::activities()), ElementsAre("GOOD"));
    std::vector<Dictionary> discarded = eventsNamed(logFile(), "activity.discarded");
    ASSERT_EQ(discarded.size(), 1u);
    EXPECT_EQ(text(discarded[0], "id"), "BAD");

    // A type not used in this launch has no rules yet: its pushes are refused.
    foundation::Status unknownType = ActivityCenter::current()->receivePush("ELSE", "{}");
    ASSERT_FALSE(unknownType);
    EXPECT_THAT(unknownType.error().localizedDescription(), HasSubstr("unused::Type"));
}

TEST_F(ActivityTest, PushedStatesFollowTheContentStateRules)
{
    auto activity = request("start");
    ASSERT_TRUE(activity);
    const std::string id = activity->id();

    // Members other than data are ignored and escaped quotes are decoded, so data becomes pushed
    // "x".
    control("activity-push " + id + R"( {"data": "pushed \"x\"", "extra": [1, 2]})" + "\n");
    // The update logs push as its source.
    EXPECT_EQ(activity->contentState().data, "pushed \"x\"");
    std::vector<Dictionary> updates = eventsNamed(logFile(), "activity.update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(text(updates[0], "source"), "push");

    // Data as a number, a missing data, an array and text that is not JSON: all four are rejected
    // and the state stays as it was.
    control("activity-push " + id + R"( {"data": 5})" + "\n" +        //
            "activity-push " + id + R"( {"other": "x"})" + "\n" +    //
            "activity-push " + id + R"( ["data"])" + "\n" +          //
            "activity-push " + id + " not json\n");
    EXPECT_EQ(activity->contentState().data, "pushed \"x\"");
    std::vector<Dictionary> rejected = eventsNamed(logFile(), "activity.pushRejected");
    ASSERT_EQ(rejected.size(), 4u);
    // The rejected event keeps the pushed text as given.
    EXPECT_EQ(text(rejected[0], "contentState"), R"({"data": 5})");
    EXPECT_THAT(text(rejected[1], "description"), HasSubstr("\"data\""));
    EXPECT_EQ(eventsNamed(logFile(), "activity.update").size(), 1u);

    // A push to an unknown id fails.
    EXPECT_FALSE(ActivityCenter::current()->receivePush("NO-SUCH-ID", R"({"data":"x"})"));

    // The activities command logs one listing of all running activities.
    control("activities\n");
    std::vector<Dictionary> listings = eventsNamed(logFile(), "activities");
    ASSERT_EQ(listings.size(), 1u);
    const foundation::Array& listed = *listings[0].find("activities")->asArray();
    ASSERT_EQ(listed.size(), 1u);
    const Dictionary& entry = *listed[0].asDictionary();
    EXPECT_EQ(text(entry, "id"), id);
    // The listing shows the last pushed state as an object, extra members included.
    EXPECT_EQ(*entry.find("contentState"), Value(Dictionary{{"data", "pushed \"x\""}, {"extra", foundation::Array{1, 2}}}));
    EXPECT_EQ(text(entry, "pushToken"), hexEncode(*activity->pushToken()));

    // A member the rules do not read may hold a number beyond a double; the log keeps the state as text.
    const std::string huge = R"({"data": "big", "n": 1e400})";
    control("activity-push " + id + " " + huge + "\n");
    EXPECT_EQ(activity->contentState().data, "big");
    updates = eventsNamed(logFile(), "activity.update");
    ASSERT_EQ(updates.size(), 2u);
    // The update event logs the state as the text that came in.
    EXPECT_EQ(text(updates[1], "contentState"), huge);
}

TEST(PendingWritesTest, AWriteCompletesTheChangesItHeldWhateverOrderTheyCameIn)
{
    PendingWrites pending;
    std::vector<std::string> completed;
    // Each completion adds its name when called.
    auto note = [&](std::string name) {
        return [&completed, name](const foundation::Status&) { completed.push_back(name); };
    };
    // add returns true only when no writer is running, so that caller must start one.
    EXPECT_TRUE(pending.add(2, note("two"))) << "the first change starts a writer";
    EXPECT_FALSE(pending.add(1, note("one")));
    EXPECT_FALSE(pending.add(3, note("three")));
    // take(2) hands back the completions of changes up to 2, in the order they were added: two,
    // then one.
    for (const PendingWrites::Completion& done : pending.take(2))
        done(foundation::Done{});
    EXPECT_THAT(completed, ElementsAre("two", "one"));
    // goOn is true while a change is still waiting after a take.
    EXPECT_TRUE(pending.goOn()) << "change 3 still waits";
    EXPECT_EQ(pending.take(3).size(), 1u);
    EXPECT_FALSE(pending.goOn());
    // Once goOn returned false the writer counts as stopped, so the next add starts one again.
    EXPECT_TRUE(pending.add(4, {})) << "the writer stopped, so the next change starts one";
}

TEST(HexTest, EncodesTwoLowercaseDigitsPerByteAndDecodesEitherCase)
{
    // An empty input maps to an empty output both ways.
    EXPECT_EQ(hexEncode(Bytes{}), "");
    EXPECT_EQ(hexEncode(Bytes{{0x00, 0x0a, 0xff, 0x10}}), "000aff10");
    EXPECT_EQ(hexDecode("000AfF10"), (Bytes{{0x00, 0x0a, 0xff, 0x10}}));
    EXPECT_EQ(hexDecode(""), Bytes{});
    // An odd length, a non-hex digit, a 0x prefix and surrounding spaces are each refused with
    // nullopt.
    for (const char* bad : {"0", "0g", "0x00", " 00", "00 "})
        EXPECT_EQ(hexDecode(bad), std::nullopt) << bad;
}

} // namespace
} // namespace activitykit::tests
