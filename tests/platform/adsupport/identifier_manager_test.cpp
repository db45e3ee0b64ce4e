/*
 * Checks that the advertising identifier comes from the device profile, that each read logs an
 * "advertisingIdentifier.read" event carrying the value read, and that a profile holding anything
 * but a hyphenated UUID is refused.
 */
#include "platform/adsupport/identifier_manager.h"

#include "platform/device/profile.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace adsupport {
namespace {

using foundation::Dictionary;
using uikit::tests::SimulatedDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(IdentifierManagerTest, DefaultIdentifierIsAFixedUUID)
{
    SimulatedDevice device;
    // Nothing has read the identifier yet on this device, so its event log starts empty.
    EXPECT_THAT(device.events("advertisingIdentifier.read"), IsEmpty());
    const std::string identifier = ASIdentifierManager::sharedManager().advertisingIdentifier().uuidString();
    EXPECT_EQ(identifier, device::Profile().text("advertisingIdentifier"));
    // A second read gives the same value, and each of the two reads logs its own event.
    EXPECT_EQ(ASIdentifierManager::sharedManager().advertisingIdentifier().uuidString(), identifier);
    EXPECT_THAT(device.events("advertisingIdentifier.read"),
                ElementsAre(Dictionary{{"event", "advertisingIdentifier.read"}, {"identifier", identifier}},
                            Dictionary{{"event", "advertisingIdentifier.read"}, {"identifier", identifier}}));
}

TEST(IdentifierManagerTest, ProfileGivesTheIdentifierInEitherCase)
{
    // The profile gives the UUID in lower case, and the identifier reports it in upper case.
    SimulatedDevice device(R"({"advertisingIdentifier": "6f1e3c2a-9b4d-4e8f-a1c2-3d4e5f6a7b8c"})");
    EXPECT_EQ(ASIdentifierManager::sharedManager().advertisingIdentifier().uuidString(),
              "6F1E3C2A-9B4D-4E8F-A1C2-3D4E5F6A7B8C");
    EXPECT_EQ(device.events("advertisingIdentifier.read").size(), 1u);
}

TEST(IdentifierManagerTest, ProfileRefusesAnIdentifierThatIsNoUUID)
{
    // An empty text, a plain word and a UUID without hyphens are all refused when the profile is
    // parsed.
    for (const char* json : {R"({"advertisingIdentifier": ""})", R"({"advertisingIdentifier": "not-a-uuid"})",
                             R"({"advertisingIdentifier": "6F1E3C2A9B4D4E8FA1C23D4E5F6A7B8C"})"}) {
        foundation::Result<device::Profile> profile = device::Profile::fromJson(json, "phone.json");
        ASSERT_FALSE(profile) << json;
        EXPECT_THAT(profile.error().localizedDescription(), HasSubstr("\"advertisingIdentifier\" must be a UUID"));
    }
}

} // namespace
} // namespace adsupport
