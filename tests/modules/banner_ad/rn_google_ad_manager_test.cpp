// RNGoogleAdManager through the runtime: what each method writes and sets in
// the two advertising clients.

#include "modules/banner_ad/rn_google_ad_manager.h"
#include "tests/modules/banner_ad/banner_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace parvoxen::tests {
namespace {

using adserving::AdServingClient;
using foundation::Array;
using foundation::Value;
using headerbidding::BiddingSettings;
using headerbidding::LogLevel;
using headerbidding::RichMediaPolicy;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// configuration reads the shared client's request configuration by reference, so each check sees
// what the module last wrote.
const adserving::RequestConfiguration& configuration()
{
    return AdServingClient::sharedInstance().requestConfiguration();
}

TEST(RNGoogleAdManagerTest, ExportsFiveMethodsOnTheMainQueueAndNoConstants)
{
    BannerScript script;
    const runtime::ModuleEntry* entry = script.harness().runtime().modules().find("RNGoogleAdManager");
    ASSERT_NE(entry, nullptr);
    std::vector<std::pair<std::string, std::vector<std::string>>> methods;
    // Each method's script name and argument names are recorded, and none may return a promise.
    for (const runtime::BoundMethod& method : entry->methods) {
        methods.emplace_back(method.scriptName, method.argumentNames);
        EXPECT_FALSE(method.invoker->returnsPromise()) << method.scriptName;
    }
    using Method = std::pair<std::string, std::vector<std::string>>;
    EXPECT_THAT(methods, ElementsAre(Method{"initialize", {"options"}}, Method{"apsInit", {"appKey"}},
                                     Method{"apsUseGeoLocation", {"isLocationEnabled"}},
                                     Method{"apsEnableLogging", {"isLogging"}},
                                     Method{"apsEnableTesting", {"isTesting"}}));
    // The module's calls run on the main queue, not on the view queue the banner manager uses.
    EXPECT_EQ(entry->queue, dispatch::Queue::main());
    EXPECT_TRUE(entry->constants.empty());

    // The script checks that no constants are exposed and that apsUseGeoLocation returns undefined
    // rather than a promise.
    script.run("const m = NativeModules.RNGoogleAdManager;"
               "report(Object.keys(m).filter((key) => typeof m[key] !== 'function'));"
               "report(m.apsUseGeoLocation(true) === undefined);");
    // Indices 1 and 2 are the two reports this script sent.
    EXPECT_EQ(script.harness().reports(3)[1], Value(Array{}));
    EXPECT_EQ(script.harness().reports(3)[2], Value(true));
}

TEST(RNGoogleAdManagerTest, InitializeReplacesTheTestDevicesAndSetsTheSwitchOnlyWhenAsked)
{
    struct Case {
        const char* options;
        bool switchBefore;
        std::vector<std::string> devices;
        bool switchAfter;
    };
    // The switch changes only when setPublisherFirstPartyIDEnabled is present, and only false
    // turns it off. 'no' and 0 turn it on. The devices are taken only from an array of strings. A
    // mixed array, any other value or an absent key empties the list.
    const std::vector<Case> cases = {
        {"{}", false, {}, false},
        {"{}", true, {}, true},
        {"{setPublisherFirstPartyIDEnabled: false}", true, {}, false},
        {"{setPublisherFirstPartyIDEnabled: true}", false, {}, true},
        {"{setPublisherFirstPartyIDEnabled: 'no'}", false, {}, true},
        {"{setPublisherFirstPartyIDEnabled: 0}", false, {}, true},
        {"{setPublisherFirstPartyIDEnabled: ['device-a', 'device-b']}", false, {"device-a", "device-b"}, true},
        {"{setPublisherFirstPartyIDEnabled: ['device-a', 1]}", false, {}, true},
        {"{other: ['device-a']}", false, {}, false},
    };
    BannerScript script;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Each case is seeded with "left-over" devices, so an empty expected list shows that
        // initialize replaced them.
        AdServingClient::sharedInstance().requestConfiguration().setTestDeviceIdentifiers({"left-over"});
        AdServingClient::sharedInstance().requestConfiguration().setPublisherFirstPartyIDEnabled(c.switchBefore);
        script.run(std::string("NativeModules.RNGoogleAdManager.initialize(") + c.options + ");");
        EXPECT_EQ(configuration().testDeviceIdentifiers(), c.devices);
        EXPECT_EQ(configuration().publisherFirstPartyIDEnabled(), c.switchAfter);
    }
    // initialize writes the same single line for every call, whatever the options.
    EXPECT_EQ(script.lines(), std::vector<std::string>(cases.size(), "RNGoogleAdManager: initializing GAM request configuration"));
}

TEST(RNGoogleAdManagerTest, TheBiddingSettingsAndTheirLines)
{
    BannerScript script;
    const BiddingSettings& settings = BiddingSettings::shared();
    const std::string tag = BiddingSettings::kTraceLogTag;
    struct Step {
        const char* call;
        std::vector<std::string> lines;
        std::function<bool()> holds;
    };
    // Each step gives a call, the lines it adds and a check on the settings. apsInit('') still
    // logs and also sets the rich media policy to Custom. apsUseGeoLocation and
    // apsEnableTesting(false) write no line.
    const std::vector<Step> steps = {
        {"apsInit('')", {"RNGoogleAdManager: setting APS app id to "},
         [&] { return settings.appKey().empty() && settings.richMediaPolicy() == RichMediaPolicy::Custom; }},
        {"apsInit('app-key-1')", {"RNGoogleAdManager: setting APS app id to app-key-1"},
         [&] { return settings.appKey() == "app-key-1"; }},
        {"apsUseGeoLocation(true)", {}, [&] { return settings.useGeoLocation(); }},
        {"apsUseGeoLocation(false)", {}, [&] { return !settings.useGeoLocation(); }},
        {"apsEnableLogging(true)", {"RNGoogleAdManager: enabling APS logging; search for '" + tag + "' to see logs"},
         [&] { return settings.logLevel() == LogLevel::All; }},
        {"apsEnableLogging(false)", {"RNGoogleAdManager: disabling APS logging"},
         [&] { return settings.logLevel() == LogLevel::Off; }},
        {"apsEnableTesting(true)", {"RNGoogleAdManager: enabling APS test mode"}, [&] { return settings.testMode(); }},
        {"apsEnableTesting(false)", {}, [&] { return !settings.testMode(); }},
    };
    // Lines build up across steps, so each step compares only the lines added since the step
    // before.
    std::size_t linesBefore = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.call);
        script.run(std::string("NativeModules.RNGoogleAdManager.") + step.call + ";");
        std::vector<std::string> lines = script.lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end()),
                  step.lines);
        linesBefore = lines.size();
        EXPECT_TRUE(step.holds());
    }
    // The client's values the module sets.
    EXPECT_EQ(static_cast<int>(RichMediaPolicy::Custom), 1);
    EXPECT_EQ(static_cast<int>(LogLevel::All), 0);
    EXPECT_EQ(static_cast<int>(LogLevel::Off), 70);
}

TEST(RNGoogleAdManagerTest, WrongArgumentsAreTypeErrorsAndChangeNothing)
{
    BannerScript script;
    // Each call with a wrong argument type throws a TypeError in the script instead of returning.
    script.run(R"JS(
        for (const call of [() => NativeModules.RNGoogleAdManager.initialize(null),
                            () => NativeModules.RNGoogleAdManager.apsInit(5),
                            () => NativeModules.RNGoogleAdManager.apsEnableTesting('yes')]) {
            try { call(); report('no error'); } catch (e) { report(e.name); }
        }
    )JS");
    auto reports = script.harness().reports(4);
    // Index 0 is the report made before this script, and the next three come from the loop.
    EXPECT_THAT(std::vector<Value>(reports.begin() + 1, reports.end()), ElementsAre("TypeError", "TypeError", "TypeError"));
    EXPECT_THAT(script.lines(), IsEmpty());
    // None of the failed calls writes a line, and the rejected apsEnableTesting('yes') leaves test
    // mode off.
    EXPECT_FALSE(BiddingSettings::shared().testMode());
}

} // namespace
} // namespace parvoxen::tests
