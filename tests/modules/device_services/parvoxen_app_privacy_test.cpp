// ParvoxenApp through the runtime: its export table and constants, tracking
// authorization, the advertising identifier, the consent string and DeviceCheck
// tokens, on simulated devices.

#include "tests/modules/device_services/device_services_test_support.h"

#include "platform/foundation/user_defaults.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace parvoxen::tests {
namespace {

using foundation::Dictionary;
using foundation::Value;
using uikit::tests::SimulatedDevice;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// ParvoxenApp is registered on the main queue with fourteen methods in a fixed order; none is
// synchronous, and a method returns a promise exactly when it has at least two argument names,
// which then end with resolve and reject.
TEST(ParvoxenAppModuleTest, ExportsFourteenMethodsInOrderWithTheirArguments)
{
    SimulatedDevice device;
    AppScript script;
    const runtime::ModuleEntry* entry = script.harness().runtime().modules().find("ParvoxenApp");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->queue, dispatch::Queue::main());

    using Method = std::pair<std::string, std::vector<std::string>>;
    const std::vector<std::string> promise = {"resolve", "reject"};
    std::vector<Method> methods;
    for (const runtime::BoundMethod& method : entry->methods) {
        methods.emplace_back(method.scriptName, method.argumentNames);
        EXPECT_FALSE(method.invoker->synchronous()) << method.scriptName;
        // log, restart and setLanguage take one argument and return nothing; shareToIMessage and
        // setTCString take one argument before resolve and reject.
        EXPECT_EQ(method.invoker->returnsPromise(), method.argumentNames.size() >= 2) << method.scriptName;
    }
    EXPECT_THAT(methods, ElementsAre(Method{"getIDFA", promise},
                                     Method{"shareToIMessage", {"config", "resolve", "reject"}},
                                     Method{"getAttStatus", promise}, Method{"requestTrackingPermission", promise},
                                     Method{"getUiFps", promise}, Method{"getTCString", promise},
                                     Method{"setTCString", {"tcString", "resolve", "reject"}},
                                     Method{"getMediaTime", promise}, Method{"log", {"message"}},
                                     Method{"getMemoryUsageInMb", promise}, Method{"isVpnConnected", promise},
                                     Method{"getDeviceCheckToken", promise}, Method{"restart", {"reason"}},
                                     Method{"setLanguage", {"lang"}}));
    // A promise-less method still runs through the export.
    EXPECT_EQ(script.resolvedOnceRun("m.log('exported')"), Value("<undefined>"));
}

// __PROFILING__ is true only when the variable is exactly "true"; it is read when the script sets
// the module up, and the constants keep a fixed key order.
TEST(ParvoxenAppModuleTest, ConstantsAreReadOnceInTheirOrder)
{
    struct Case {
        std::optional<std::string> profiling;
        bool expected;
    };
    const std::vector<Case> cases = {{std::nullopt, false}, {"true", true}, {"TRUE", false}, {"1", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profiling.value_or("<unset>"));
        if (c.profiling)
            ::setenv("__PROFILING__", c.profiling->c_str(), 1);
        else
            ::unsetenv("__PROFILING__");
        SimulatedDevice device;
        AppScript script;
        ::unsetenv("__PROFILING__");
        EXPECT_EQ(script.resolved("m.__PROFILING__"), Value(c.expected));
        EXPECT_EQ(script.resolved("m.HAS_PLAY_SERVICES"), Value(true));
        // ATT_STATUS maps six upper-case names to their status texts, in this order.
        EXPECT_EQ(script.resolved("Object.keys(m.ATT_STATUS).join()"),
                  Value("NOT_DETERMINED,RESTRICTED,DENIED,AUTHORIZED,UNKNOWN,UNAVAILABLE"));
        EXPECT_EQ(script.resolved("Object.values(m.ATT_STATUS).join()"),
                  Value("not-determined,restricted,denied,authorized,unknown,unavailable"));

        const runtime::ModuleEntry* entry = script.harness().runtime().modules().find("ParvoxenApp");
        ASSERT_NE(entry, nullptr);
        std::vector<std::string> keys;
        for (const Dictionary::Entry& constant : entry->constants)
            keys.push_back(constant.first);
        EXPECT_THAT(keys, ElementsAre("__PROFILING__", "ATT_STATUS", "HAS_PLAY_SERVICES"));
    }
}

// Statuses 0 to 3 map to their texts and any other value to "unknown", never "unavailable"; only
// not-determined prompts, and the prompt's answer, authorized unless the profile gives one,
// becomes the status.
TEST(ParvoxenAppModuleTest, StatusTextsFollowTheStatusAndNeverSayUnavailable)
{
    struct Case {
        std::string profile;
        std::string before;
        std::string afterRequest;
        bool prompted;
    };
    const std::vector<Case> cases = {
        {R"({"trackingAuthorizationStatus": 0})", "not-determined", "authorized", true},
        {R"({"trackingAuthorizationStatus": 0, "trackingPromptAnswer": 2})", "not-determined", "denied", true},
        {R"({"trackingAuthorizationStatus": 1})", "restricted", "restricted", false},
        {R"({"trackingAuthorizationStatus": 2})", "denied", "denied", false},
        {R"({"trackingAuthorizationStatus": 3})", "authorized", "authorized", false},
        {R"({"trackingAuthorizationStatus": 7})", "unknown", "unknown", false},
        {R"({"trackingAuthorizationStatus": 4})", "unknown", "unknown", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        SimulatedDevice device(c.profile);
        AppScript script;
        EXPECT_EQ(script.resolved("m.getAttStatus()"), Value(c.before));
        EXPECT_EQ(script.resolved("m.requestTrackingPermission()"), Value(c.afterRequest));
        EXPECT_EQ(script.resolved("m.getAttStatus()"), Value(c.afterRequest));
        // Each request call records one event, whether or not it prompted.
        const std::vector<Dictionary> requests = device.events("trackingAuthorization.request");
        ASSERT_THAT(requests, SizeIs(1));
        EXPECT_EQ(*requests[0].find("prompted"), Value(c.prompted));
    }
}

// Tells where the status was read: the completion runs on a pool thread, the
// method body on the main thread.
class WhereReadApp : public ParvoxenApp {
public:
    // Answers with the thread it runs on in place of the real status.
    std::string currentAttStatusString() const override
    {
        return dispatch::isMainThread() ? "read on the main thread" : "read in the completion";
    }
};

// requestTrackingPermission resolves with the status read inside its completion on a pool thread,
// while getAttStatus reads on the main thread where the method body runs.
TEST(ParvoxenAppModuleTest, RequestTrackingPermissionAnswersTheStatusReadInItsCompletion)
{
    SimulatedDevice device;
    AppScript script(registryOf<WhereReadApp>());
    // Neither the status the completion passed ("authorized") nor one read before the request.
    EXPECT_EQ(script.resolved("m.requestTrackingPermission()"), Value("read in the completion"));
    EXPECT_EQ(script.resolved("m.getAttStatus()"), Value("read on the main thread"));
}

// While tracking is not authorized the identifier is an empty string and is never asked for; after
// authorization it comes upper-cased and is read once.
TEST(ParvoxenAppModuleTest, AdvertisingIdentifierOnlyWhenTrackingIsAuthorized)
{
    for (int status : {0, 1, 2, 7}) {
        SCOPED_TRACE(status);
        SimulatedDevice device(R"({"trackingAuthorizationStatus": )" + std::to_string(status) + "}");
        AppScript script;
        EXPECT_EQ(script.resolved("m.getIDFA()"), Value(""));
        EXPECT_THAT(device.events("advertisingIdentifier.read"), IsEmpty()) << "the identifier was never asked for";
    }

    // The default status is not-determined and the prompt authorizes, as in the first status case.
    SimulatedDevice device(R"({"advertisingIdentifier": "5ee7ce14-4d6a-4bd0-8c7c-8f36a39ad2a1"})");
    AppScript script;
    EXPECT_EQ(script.resolved("m.getIDFA()"), Value(""));
    EXPECT_EQ(script.resolved("m.requestTrackingPermission()"), Value("authorized"));
    EXPECT_EQ(script.resolved("m.getIDFA()"), Value("5EE7CE14-4D6A-4BD0-8C7C-8F36A39AD2A1"));
    EXPECT_THAT(device.events("advertisingIdentifier.read"), SizeIs(1));
}

// The consent string lives in the standard user defaults without being synchronised: changes
// pending, no file written; null before any set, set resolves null, and empty text is kept as
// empty.
TEST(ParvoxenAppModuleTest, ConsentStringIsStoredAsGivenWithoutSynchronising)
{
    SimulatedDevice device;
    AppScript script;
    const auto defaults = foundation::UserDefaults::standard();
    EXPECT_EQ(script.resolved("m.getTCString()"), Value());
    EXPECT_EQ(script.resolved("m.setTCString('CPXxRfAPXxRfAAfKABENB-CgAAAAAAAAAAYgAAAAAAAA')"), Value());
    EXPECT_EQ(script.resolved("m.getTCString()"), Value("CPXxRfAPXxRfAAfKABENB-CgAAAAAAAAAAYgAAAAAAAA"));
    EXPECT_TRUE(defaults->hasUnsavedChanges());
    EXPECT_FALSE(std::filesystem::exists(defaults->file()));

    EXPECT_EQ(script.resolved("m.setTCString('')"), Value());
    EXPECT_EQ(script.resolved("m.getTCString()"), Value(""));

    // What the store cannot hold is refused with its error, and the stored text stays.
    const Dictionary refused = script.rejected("m.setTCString('CP\\u0000tail')");
    // The refused NUL character yields the Cocoa domain and the property-list write-invalid code,
    // with NUL named in the message.
    EXPECT_EQ(*refused.find("code"), Value("setTCString_error"));
    EXPECT_EQ(*refused.find("domain"), Value(foundation::kCocoaErrorDomain));
    const std::int64_t invalidValue = foundation::kPropertyListWriteInvalidError;
    EXPECT_EQ(*refused.find("nativeCode"), Value(invalidValue));
    EXPECT_THAT(*refused.find("message")->asString(), ::testing::HasSubstr("NUL"));
    // Null is no text: the runtime refuses it before the method runs.
    const Dictionary nullText = script.rejected("m.setTCString(null)");
    EXPECT_EQ(*nullText.find("name"), Value("TypeError"));
    EXPECT_THAT(*nullText.find("message")->asString(), ::testing::HasSubstr("tcString"));
    EXPECT_EQ(script.resolved("m.getTCString()"), Value(""));
}

// A token is passed through as text; an unsupported device rejects "Not supported" without calling
// the service; a service error rejects with its message and DCErrorDomain, even alongside an empty
// token; an empty token alone rejects "Token creation failure" without domain.
TEST(ParvoxenAppModuleTest, DeviceCheckTokenOrItsFailures)
{
    struct Case {
        std::string profile;
        std::optional<std::string> token;   // resolved
        std::optional<std::string> message; // else rejected with this message
        std::optional<std::string> domain;  // and this error domain, if any
        std::size_t requests;
    };
    const std::vector<Case> cases = {
        {R"({"deviceCheckToken": "AAECAwQF/w=="})", "AAECAwQF/w==", std::nullopt, std::nullopt, 1},
        {R"({"deviceCheckSupported": false})", std::nullopt, "Not supported", std::nullopt, 0},
        {R"({"deviceCheckError": "No network"})", std::nullopt, "No network", "DCErrorDomain", 1},
        {R"({"deviceCheckError": "No network", "deviceCheckToken": ""})", std::nullopt, "No network", "DCErrorDomain",
         1},
        {R"({"deviceCheckToken": ""})", std::nullopt, "Token creation failure", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        SimulatedDevice device(c.profile);
        AppScript script;
        if (c.token) {
            EXPECT_EQ(script.resolved("m.getDeviceCheckToken()"), Value(*c.token));
        } else {
            Dictionary expected{{"name", "Error"}, {"code", "getDeviceCheckToken_error"}, {"message", *c.message}};
            // Only failures from the service carry domain, nativeCode 0 and a userInfo holding the
            // localized description.
            if (c.domain) {
                expected.set("domain", *c.domain);
                expected.set("nativeCode", 0);
                expected.set("userInfo", Dictionary{{"NSLocalizedDescription", *c.message}});
            }
            EXPECT_EQ(script.rejected("m.getDeviceCheckToken()"), expected);
        }
        // Counts the calls that reached the service; an unsupported device makes none.
        EXPECT_THAT(device.events("deviceCheck.generateToken"), SizeIs(c.requests));
    }
}

} // namespace
} // namespace parvoxen::tests
