/*
 * Tests the services layer against a device profile that each test installs. Sign-in URLs are
 * accepted only for the profile's schemes, cloud app services take their first configuration only,
 * and the background fetch scheduler records the end of launching. The fixture builds a Device
 * from a settings dictionary and a device log file in a temporary directory. Each test then checks
 * return values together with the events read back from that log, in order, as dictionaries.
 */
#include "platform/device/device.h"
#include "platform/services/background_fetch_scheduler.h"
#include "platform/services/cloud_app_services.h"
#include "platform/services/sign_in_client.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/support/device_log_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace services {
namespace {

using foundation::Dictionary;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A device with a device log, installed for the test.
class ServicesTest : public ::testing::Test {
protected:
    // Can be called more than once: emplace destroys the previous scoped device before
    // constructing the new one, as the default-profile test does. The ASSERTs return only from
    // this helper.
    void install(const Dictionary& settings = {})
    {
        foundation::Result<device::Profile> profile = device::Profile::fromDictionary(settings, "test");
        ASSERT_TRUE(profile) << profile.error().localizedDescription();
        foundation::Result<device::DeviceLog> log = device::DeviceLog::open(logFile());
        ASSERT_TRUE(log);
        scoped_.emplace(device::Device(profile.value(), directory_.path(), directory_.path(), std::move(log.value())));
    }

    std::vector<Dictionary> logLines() const { return testing_support::readDeviceLog(logFile()); }

private:
    std::filesystem::path logFile() const { return directory_.path() / "device.log"; }

    testing_support::TemporaryDirectory directory_;
    std::optional<device::ScopedDevice> scoped_;
};

// Every offered text must parse, including "/relative/path", or the test fails. A text that does
// not parse counts as not handled.
bool offer(const std::string& text)
{
    std::optional<foundation::URL> url = foundation::URL::parse(text);
    EXPECT_TRUE(url) << text;
    return url && SignInClient::sharedInstance().handleURL(*url);
}

TEST_F(ServicesTest, SignInTakesOnlyTheProfilesSchemes)
{
    install({{"signInURLSchemes", foundation::Array{"com.example.signin", "auth-back"}}});
    EXPECT_TRUE(offer("com.example.signin:/oauth2redirect?code=1"));
    EXPECT_TRUE(offer("AUTH-Back://done")) << "schemes compare without case";
    EXPECT_FALSE(offer("https://example.com/com.example.signin"));
    // The scheme must match whole; a scheme that only extends an allowed one with a suffix is
    // refused.
    EXPECT_FALSE(offer("com.example.signin.other://x"));
    EXPECT_FALSE(offer("/relative/path"));

    // Every offer is logged, handled or not, with the URL text exactly as given, case included.
    EXPECT_THAT(logLines(),
                ElementsAre(Dictionary{{"event", "signIn.handleURL"}, {"url", "com.example.signin:/oauth2redirect?code=1"}, {"handled", true}},
                            Dictionary{{"event", "signIn.handleURL"}, {"url", "AUTH-Back://done"}, {"handled", true}},
                            Dictionary{{"event", "signIn.handleURL"}, {"url", "https://example.com/com.example.signin"}, {"handled", false}},
                            Dictionary{{"event", "signIn.handleURL"}, {"url", "com.example.signin.other://x"}, {"handled", false}},
                            Dictionary{{"event", "signIn.handleURL"}, {"url", "/relative/path"}, {"handled", false}}));
}

TEST_F(ServicesTest, SignInWithTheDefaultProfileAndWithNoSchemes)
{
    install();
    // The default profile's schemes; the test needs at least one of them.
    const std::vector<std::string> defaults = device::Profile().textList("signInURLSchemes");
    ASSERT_FALSE(defaults.empty());
    EXPECT_TRUE(offer(defaults.front() + ":/callback"));
    EXPECT_FALSE(offer("myapp://callback"));

    // An empty list replaces the defaults, so the default scheme accepted above is now refused.
    install({{"signInURLSchemes", foundation::Array{}}});
    EXPECT_FALSE(offer(defaults.front() + ":/callback"));
}

// The configuration is the process's, so one test follows it through its life.
TEST_F(ServicesTest, CloudAppServicesAreConfiguredOnceAndLaterConfigurationsAreIgnored)
{
    install();
    // Relies on no earlier configure call in this process, since the configuration outlives the
    // test.
    EXPECT_FALSE(CloudAppServices::isConfigured());

    ::testing::internal::CaptureStderr();
    CloudAppServices::configure();
    const std::string quietFirst = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(CloudAppServices::isConfigured());
    // The first configure prints nothing to standard error.
    EXPECT_EQ(quietFirst, "");

    ::testing::internal::CaptureStderr();
    CloudAppServices::configure();
    const std::string second = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(CloudAppServices::isConfigured());
    // The second call leaves the configuration in place and only warns. Both calls are logged, the
    // second as not accepted.
    EXPECT_THAT(second, HasSubstr("already been configured"));

    EXPECT_THAT(logLines(), ElementsAre(Dictionary{{"event", "cloudAppServices.configure"}, {"accepted", true}},
                                        Dictionary{{"event", "cloudAppServices.configure"}, {"accepted", false}}));
}

TEST_F(ServicesTest, BackgroundFetchRecordsTheEndOfLaunching)
{
    install();
    BackgroundFetchScheduler::sharedInstance().didFinishLaunching();
    // sharedInstance returns the same object on every call.
    EXPECT_EQ(&BackgroundFetchScheduler::sharedInstance(), &BackgroundFetchScheduler::sharedInstance());
    EXPECT_THAT(logLines(), ElementsAre(Dictionary{{"event", "backgroundFetch.didFinishLaunching"}}));
}

} // namespace
} // namespace services
