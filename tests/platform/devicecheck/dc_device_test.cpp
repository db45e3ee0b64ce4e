/*
 * Tests DCDevice token generation against a simulated device whose profile decides support, the
 * token and the error. generateToken() calls the asynchronous API and waits for the completion
 * handler. It also records whether the handler ran on the global queue, off the main thread. Each
 * test checks the events the simulated device records under deviceCheck.generateToken, which hold
 * the Base64 token and the error text, or null.
 */
#include "platform/devicecheck/dc_device.h"

#include "platform/device/profile.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/base64.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace devicecheck {
namespace {

using foundation::Dictionary;
using foundation::Value;
using uikit::tests::SimulatedDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What one completion handler received, plus onPool: whether it ran on the global queue rather
// than on the main thread.
struct Completion {
    std::optional<foundation::Bytes> token;
    std::optional<foundation::Error> error;
    bool onPool = false;
};

Completion generateToken()
{
    // The promise is shared with the handler, so it stays alive even if the handler runs after the
    // wait has given up.
    auto done = std::make_shared<std::promise<Completion>>();
    std::future<Completion> completed = done->get_future();
    DCDevice::currentDevice().generateTokenWithCompletionHandler(
        [done](std::optional<foundation::Bytes> token, std::optional<foundation::Error> error) {
            done->set_value({std::move(token), std::move(error),
                             !dispatch::isMainThread() && dispatch::Queue::global().isCurrent()});
        });
    // After twenty seconds the test fails and returns an empty Completion, which the callers'
    // later checks also reject.
    if (completed.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the completion never ran";
        return {};
    }
    return completed.get();
}

foundation::Bytes bytes(std::initializer_list<std::uint8_t> values)
{
    return foundation::Bytes{values};
}

TEST(DCDeviceTest, DefaultDeviceIsSupportedAndGivesTheProfilesToken)
{
    // With the default profile, support is reported and no event exists until a token is
    // requested. The token is the profile's default deviceCheckToken decoded from Base64.
    SimulatedDevice device;
    EXPECT_TRUE(DCDevice::currentDevice().isSupported());
    EXPECT_THAT(device.events("deviceCheck.generateToken"), IsEmpty());

    Completion completion = generateToken();
    EXPECT_TRUE(completion.onPool);
    EXPECT_FALSE(completion.error);
    ASSERT_TRUE(completion.token);
    EXPECT_FALSE(completion.token->data.empty());
    const std::string base64 = device::Profile().text("deviceCheckToken");
    EXPECT_EQ(foundation::base64Encode(*completion.token), base64);
    EXPECT_THAT(device.events("deviceCheck.generateToken"),
                ElementsAre(Dictionary{{"event", "deviceCheck.generateToken"}, {"token", base64}, {"error", Value()}}));
}

TEST(DCDeviceTest, ProfileChoosesTokenErrorOrBoth)
{
    struct Case {
        const char* profile;
        std::optional<foundation::Bytes> token;
        std::optional<std::string> error;
    };
    // An empty token string gives an empty token. An empty token together with an error gives no
    // token at all, while a non-empty token with an error gives both. Errors carry
    // kUnknownSystemFailure and use the profile's text as their description.
    const Case cases[] = {
        {R"({"deviceCheckToken": "AQID/w=="})", bytes({1, 2, 3, 255}), std::nullopt},
        {R"({"deviceCheckToken": ""})", bytes({}), std::nullopt},
        {R"({"deviceCheckToken": "", "deviceCheckError": "The server is busy."})", std::nullopt,
         "The server is busy."},
        {R"({"deviceCheckToken": "AQID/w==", "deviceCheckError": "The server is busy."})", bytes({1, 2, 3, 255}),
         "The server is busy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        SimulatedDevice device(c.profile);
        Completion completion = generateToken();
        EXPECT_TRUE(completion.onPool);
        EXPECT_EQ(completion.token, c.token);
        ASSERT_EQ(completion.error.has_value(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(completion.error->domain(), kDeviceCheckErrorDomain);
            EXPECT_EQ(completion.error->code(), kUnknownSystemFailure);
            EXPECT_EQ(completion.error->localizedDescription(), *c.error);
        }
        EXPECT_THAT(device.events("deviceCheck.generateToken"),
                    ElementsAre(Dictionary{{"event", "deviceCheck.generateToken"},
                                           {"token", c.token ? Value(foundation::base64Encode(*c.token)) : Value()},
                                           {"error", c.error ? Value(*c.error) : Value()}}));
    }
}

TEST(DCDeviceTest, UnsupportedDeviceRefusesTokens)
{
    // With support turned off in the profile, the completion carries kFeatureUnsupported and no
    // token, and the attempt is still recorded once.
    SimulatedDevice device(R"({"deviceCheckSupported": false})");
    EXPECT_FALSE(DCDevice::currentDevice().isSupported());
    Completion completion = generateToken();
    EXPECT_TRUE(completion.onPool);
    EXPECT_FALSE(completion.token);
    ASSERT_TRUE(completion.error);
    EXPECT_EQ(completion.error->code(), kFeatureUnsupported);
    EXPECT_EQ(device.events("deviceCheck.generateToken").size(), 1u);
}

TEST(DCDeviceTest, ProfileRefusesATokenThatIsNotBase64)
{
    // Each value breaks Base64 in its own way, by length, alphabet or padding, and each is
    // rejected when the profile is loaded rather than when a token is generated.
    for (const char* json : {R"({"deviceCheckToken": "AQI"})", R"({"deviceCheckToken": "AQ-_"})",
                             R"({"deviceCheckToken": "AQID="})", R"({"deviceCheckToken": "AQ==AQ=="})"}) {
        foundation::Result<device::Profile> profile = device::Profile::fromJson(json, "phone.json");
        ASSERT_FALSE(profile) << json;
        EXPECT_THAT(profile.error().localizedDescription(), HasSubstr("\"deviceCheckToken\" must be Base64 text"));
    }
}

} // namespace
} // namespace devicecheck
