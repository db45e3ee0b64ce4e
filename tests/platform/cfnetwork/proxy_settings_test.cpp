/*
 * Tests copySystemProxySettings against the simulated device. By default it lists this machine's
 * network interfaces under "__SCOPED__", while a profile can set its own list, in its own order,
 * or make the settings unavailable altogether. Interface lists that are malformed or hold
 * duplicates are refused when the profile is parsed.
 */
#include "platform/cfnetwork/proxy_settings.h"

#include "platform/device/profile.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace cfnetwork {
namespace {

using foundation::Dictionary;
using uikit::tests::SimulatedDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The interface names of the settings' "__SCOPED__" entry, in its order; each
// entry must itself be a dictionary of settings.
std::vector<std::string> scopedInterfaces(const Dictionary& settings)
{
    std::vector<std::string> names;
    // A missing or non-dictionary "__SCOPED__" entry fails the test and yields an empty list.
    const foundation::Value* scoped = settings.find("__SCOPED__");
    if (!scoped || !scoped->asDictionary()) {
        ADD_FAILURE() << "no __SCOPED__ dictionary";
        return names;
    }
    for (const auto& [name, entry] : *scoped->asDictionary()) {
        // Every per-interface entry must be a dictionary with its own "HTTPEnable" key.
        EXPECT_TRUE(entry.asDictionary() && entry.asDictionary()->contains("HTTPEnable")) << name;
        names.push_back(name);
    }
    return names;
}

TEST(ProxySettingsTest, ByDefaultListsThisMachinesInterfaces)
{
    SimulatedDevice device;
    std::optional<Dictionary> settings = copySystemProxySettings();
    ASSERT_TRUE(settings);
    // At the top level, HTTP proxying is reported as off.
    EXPECT_EQ(*settings->find("HTTPEnable"), foundation::Value(0));

    // The kernel's own list of the interfaces this process sees: one line each
    // after two header lines, the name before a colon.
    std::set<std::string> machine;
    std::ifstream devices("/proc/net/dev");
    std::string line;
    for (int header = 0; header < 2; ++header)
        std::getline(devices, line);
    while (std::getline(devices, line)) {
        // Names in /proc/net/dev are right-aligned with leading spaces, so the name starts at the
        // first non-space byte.
        const std::size_t name = line.find_first_not_of(' ');
        // Takes from the name's start up to the colon, for example "    lo: 123..." gives "lo".
        machine.insert(line.substr(name, line.find(':') - name));
    }
    const std::vector<std::string> listed = scopedInterfaces(*settings);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), machine);
    // Set equality alone would hide a repeated name, so the counts are compared as well.
    EXPECT_EQ(listed.size(), machine.size()) << "each interface once";
    EXPECT_TRUE(machine.contains("lo"));
}

TEST(ProxySettingsTest, ProfileNamesTheInterfacesInItsOrder)
{
    // Cellular, tunnel and VPN style names are kept exactly in the profile's order.
    SimulatedDevice device(R"({"proxyInterfaces": ["en0", "utun3", "pdp_ip0", "ipsec0"]})");
    std::optional<Dictionary> settings = copySystemProxySettings();
    ASSERT_TRUE(settings);
    EXPECT_THAT(scopedInterfaces(*settings), ElementsAre("en0", "utun3", "pdp_ip0", "ipsec0"));
}

TEST(ProxySettingsTest, ProfileCanTakeTheSettingsAway)
{
    // Unavailability wins even though interfaces are also listed.
    SimulatedDevice device(R"({"proxySettingsAvailable": false, "proxyInterfaces": ["utun0"]})");
    EXPECT_FALSE(copySystemProxySettings());
}

TEST(ProxySettingsTest, ProfileRefusesNamesNoInterfaceHas)
{
    // Refused: an empty name, names holding a space or a slash, a 16-byte name (one more than
    // Linux allows), a repeated name, a list given as a single text, and a non-boolean
    // availability flag.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"proxyInterfaces": [""]})", "holds \"\", which is not a network interface name"},
        {R"({"proxyInterfaces": ["en 0"]})", "holds \"en 0\""},
        {R"({"proxyInterfaces": ["en/0"]})", "holds \"en/0\""},
        {R"({"proxyInterfaces": ["a-name-of-16-chr"]})", "holds \"a-name-of-16-chr\""},
        {R"({"proxyInterfaces": ["en0", "utun1", "en0"]})", "names \"en0\" twice"},
        {R"({"proxyInterfaces": "en0"})", "must be a list of texts"},
        {R"({"proxySettingsAvailable": 1})", "must be a boolean"},
    };
    for (const auto& [json, message] : cases) {
        foundation::Result<device::Profile> profile = device::Profile::fromJson(json, "phone.json");
        ASSERT_FALSE(profile) << json;
        EXPECT_THAT(profile.error().localizedDescription(), HasSubstr(message)) << json;
    }
}

} // namespace
} // namespace cfnetwork
