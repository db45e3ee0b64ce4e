// The header-bidding client: bid requests answered on the client's own thread
// as the device profile says, its shared settings and its own log.

#include "platform/dispatch/queue.h"
#include "platform/headerbidding/bid_loader.h"
#include "platform/headerbidding/bidding_settings.h"
#include "tests/platform/uikit/uikit_test_support.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace headerbidding {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing_support::serveMainUntil;
using uikit::tests::SimulatedDevice;

// Keeps the answer and whether it came on the main thread.
class RecordingCallback : public BidCallback {
public:
    // Both outcomes go through keep, so only the last answer is held.
    void onSuccess(const BidResponse& response) override { keep(response); }
    void onFailure(int errorCode) override { keep(errorCode); }

    // Waits for the answer; none after the guard's timeout.
    std::optional<std::variant<BidResponse, int>> answer()
    {
        // The predicate takes the lock on every check, so it sees an answer stored by the
        // answering thread.
        serveMainUntil([&] {
            std::lock_guard lock(mutex_);
            return answer_.has_value();
        });
        std::lock_guard lock(mutex_);
        return answer_;
    }
    bool answeredOnMain()
    {
        std::lock_guard lock(mutex_);
        return onMain_;
    }

private:
    // Stores the answer, and whether it came on the main thread, under the same lock the readers
    // take.
    void keep(std::variant<BidResponse, int> answer)
    {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
        onMain_ = dispatch::isMainThread();
    }

    std::mutex mutex_;
    std::optional<std::variant<BidResponse, int>> answer_;
    bool onMain_ = false;
};

// Dereferences make's optional without checking, so it is only for sizes known to be valid.
BannerSlotSize slot(int width, int height, const std::string& id)
{
    return *BannerSlotSize::make(width, height, id);
}

// Loads a bid on `slots` with `appKey` and answers what the callback received.
std::optional<std::variant<BidResponse, int>> bid(std::vector<BannerSlotSize> slots, const std::string& appKey = "key-1")
{
    // The app key is set on the shared settings, so it stays set for later calls and tests until
    // overwritten.
    BiddingSettings::shared().setAppKey(appKey);
    auto callback = std::make_shared<RecordingCallback>();
    {
        // The loader is destroyed before the wait, so the answer must arrive after the loader is
        // gone; the callback is kept alive by the shared_ptr here.
        BidLoader loader;
        loader.setSizes(std::move(slots));
        loader.loadAd(callback);
    }
    std::optional<std::variant<BidResponse, int>> answer = callback->answer();
    // Every answer must come off the main thread.
    EXPECT_FALSE(callback->answeredOnMain());
    return answer;
}

TEST(HeaderBiddingTest, ABidAnswersOffTheMainThreadWithTheProfilesPairs)
{
    // The profile supplies the targeting pairs; "note=a=b" must split at its first '=', giving
    // note -> "a=b".
    SimulatedDevice device(R"({"bidTargeting": ["hb_pb=1.20", "hb_size=320x50", "note=a=b"]})");
    BiddingSettings& settings = BiddingSettings::shared();
    settings.setTestMode(true);
    settings.setUseGeoLocation(true);
    settings.setRichMediaPolicy(RichMediaPolicy::Custom);

    auto answer = bid({slot(320, 50, "slot-a"), slot(300, 250, "slot-b")});
    ASSERT_TRUE(answer && std::holds_alternative<BidResponse>(*answer));
    const BidResponse& response = std::get<BidResponse>(*answer);
    std::vector<Dictionary> requests = device.events("bid.request");
    ASSERT_EQ(requests.size(), 1u);
    // The request number links the request and response events, and bidInfo is "bid-" followed by
    // that number.
    const Value number = *requests[0].find("request");
    EXPECT_EQ(response.bidInfo, "bid-" + std::to_string(*number.asInteger()));
    EXPECT_EQ(response.customTargeting,
              (std::map<std::string, std::string>{{"hb_pb", "1.20"}, {"hb_size", "320x50"}, {"note", "a=b"}}));
    EXPECT_EQ(requests[0], (Dictionary{{"event", "bid.request"},
                                       {"request", number},
                                       {"appKey", "key-1"},
                                       {"slots", Array{Dictionary{{"width", 320}, {"height", 50}, {"slotId", "slot-a"}},
                                                       Dictionary{{"width", 300}, {"height", 250}, {"slotId", "slot-b"}}}},
                                       {"testMode", true},
                                       {"useGeoLocation", true},
                                       {"richMediaPolicy", 1}}));
    EXPECT_THAT(device.events("bid.response"),
                ElementsAre(Dictionary{{"event", "bid.response"},
                                       {"request", number},
                                       {"bidInfo", response.bidInfo},
                                       {"customTargeting", Dictionary{{"hb_pb", "1.20"}, {"hb_size", "320x50"},
                                                                      {"note", "a=b"}}}}));
    // The shared settings are reset so that later tests do not inherit test mode, geolocation or
    // the Custom policy.
    settings.setTestMode(false);
    settings.setUseGeoLocation(false);
    settings.setRichMediaPolicy(RichMediaPolicy::Auto);
}

TEST(HeaderBiddingTest, FailuresCarryTheirCode)
{
    struct Case {
        const char* profile;
        std::vector<BannerSlotSize> slots;
        std::string appKey;
        int code;
    };
    // The profile's error codes 83 and 7 are passed through as given. An empty slot list or an
    // empty app key fails with kBidRequestError.
    const std::vector<Case> cases = {
        {R"({"bidErrorCode": 83})", {slot(320, 50, "a")}, "key", 83},
        {R"({"bidErrorCode": 7})", {slot(320, 50, "a")}, "key", 7},
        {"{}", {}, "key", kBidRequestError},
        {"{}", {slot(320, 50, "a")}, "", kBidRequestError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile + (" " + c.appKey));
        SimulatedDevice device(c.profile);
        auto answer = bid(c.slots, c.appKey);
        ASSERT_TRUE(answer && std::holds_alternative<int>(*answer));
        EXPECT_EQ(std::get<int>(*answer), c.code);
        ASSERT_EQ(device.events("bid.failure").size(), 1u);
        EXPECT_EQ(*device.events("bid.failure")[0].find("code"), Value(c.code));
        EXPECT_THAT(device.events("bid.response"), IsEmpty());
    }
}

TEST(HeaderBiddingTest, AnEmptyPairListGivesABidWithoutTargeting)
{
    SimulatedDevice device(R"({"bidTargeting": []})");
    auto answer = bid({slot(320, 50, "a")});
    ASSERT_TRUE(answer && std::holds_alternative<BidResponse>(*answer));
    EXPECT_EQ(std::get<BidResponse>(*answer).customTargeting, std::nullopt);
}

TEST(HeaderBiddingTest, ACallbackGoneBeforeTheAnswerGetsNone)
{
    // Counts the answers it gets, in a counter that outlives it.
    class CountingCallback : public BidCallback {
    public:
        explicit CountingCallback(std::shared_ptr<std::atomic<int>> answers) : answers_(std::move(answers)) {}
        void onSuccess(const BidResponse&) override { ++*answers_; }
        void onFailure(int) override { ++*answers_; }

    private:
        std::shared_ptr<std::atomic<int>> answers_;
    };

    SimulatedDevice device;
    auto answers = std::make_shared<std::atomic<int>>(0);
    BiddingSettings::shared().setAppKey("key");
    auto callback = std::make_shared<CountingCallback>(answers);
    // Only a weak reference goes to the loader, and the owner is reset first, so the callback is
    // already destroyed when the request is made.
    std::weak_ptr<BidCallback> watched = callback;
    callback.reset();
    {
        BidLoader loader;
        loader.setSizes({slot(320, 50, "a")});
        loader.loadAd(watched);
    }
    // Answers come in request order: once the next one is in, the first has been handled.
    ASSERT_TRUE(bid({slot(320, 50, "b")}));
    EXPECT_EQ(device.events("bid.response").size(), 2u);
    // The first request got its response event, yet nothing reached the destroyed callback.
    EXPECT_EQ(answers->load(), 0);
}

TEST(HeaderBiddingTest, SlotSizesNeedAPositiveSizeAndAnId)
{
    // A slot needs width and height of at least 1 and a non-empty id.
    EXPECT_TRUE(BannerSlotSize::make(1, 1, "a"));
    EXPECT_FALSE(BannerSlotSize::make(0, 50, "a"));
    EXPECT_FALSE(BannerSlotSize::make(320, -1, "a"));
    EXPECT_FALSE(BannerSlotSize::make(320, 50, ""));
}

TEST(HeaderBiddingTest, TheClientsOwnLogFollowsTheLevel)
{
    SimulatedDevice device(R"({"bidErrorCode": 81})");
    BiddingSettings& settings = BiddingSettings::shared();
    const std::string tag = BiddingSettings::kTraceLogTag;

    // At All, both the info line for the request and the failure line appear.
    settings.setLogLevel(LogLevel::All);
    ::testing::internal::CaptureStderr();
    bid({slot(320, 50, "a")});
    std::string all = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(all, HasSubstr(tag + " [info]: bid request "));
    EXPECT_THAT(all, HasSubstr(" failed with code 81"));

    // At Warn, info lines are hidden while the failure is still logged as a warning.
    settings.setLogLevel(LogLevel::Warn);
    ::testing::internal::CaptureStderr();
    bid({slot(320, 50, "a")});
    std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(warnings, Not(HasSubstr("[info]")));
    EXPECT_THAT(warnings, HasSubstr(tag + " [warn]: "));

    settings.setLogLevel(LogLevel::Off);
    ::testing::internal::CaptureStderr();
    bid({slot(320, 50, "a")});
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), Not(HasSubstr(tag)));
    // Leaves the level at Warn for later tests.
    settings.setLogLevel(LogLevel::Warn);
}

} // namespace
} // namespace headerbidding
