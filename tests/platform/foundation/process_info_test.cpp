/*
 * Checks how ProcessInfo answers in three settings: parsing version text, taking answers from an
 * installed device profile, and reading the real process when no profile is installed. It also
 * checks that a profile's physical memory wins unless it is zero. ProcessInfo::processInfo() is
 * read anew inside each scope, so the scoped device or profile active at that moment decides the
 * answer.
 */
#include "platform/foundation/process_info.h"

#include "platform/device/device.h"
#include "tests/platform/device/scoped_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace foundation {
namespace {

// Each component is a run of decimal digits. Missing trailing components become 0 and leading
// zeros are allowed, so "018.04" gives 18.4.0. Empty components, a fourth component, signs,
// suffixes, leading spaces and numbers too large to hold all give nullopt.
TEST(OperatingSystemVersionTest, ParsesOneToThreeNumbers)
{
    struct Case {
        const char* text;
        std::optional<OperatingSystemVersion> version;
    };
    const Case cases[] = {
        {"17", OperatingSystemVersion{17, 0, 0}},
        {"17.5", OperatingSystemVersion{17, 5, 0}},
        {"17.5.1", OperatingSystemVersion{17, 5, 1}},
        {"018.04", OperatingSystemVersion{18, 4, 0}},
        {"", std::nullopt},
        {"17.", std::nullopt},
        {".5", std::nullopt},
        {"17..5", std::nullopt},
        {"17.5.1.2", std::nullopt},
        {"17.-5", std::nullopt},
        {"17.5b", std::nullopt},
        {" 17.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OperatingSystemVersion::parse(c.text), c.version) << c.text;
}

TEST(ProcessInfoTest, AnswersTheDeviceProfile)
{
    auto profile = device::Profile::fromJson(R"({"systemVersion": "16.4.1", "isiOSAppOnMac": true})", "test");
    ASSERT_TRUE(profile);
    device::ScopedDevice scoped(device::Device(profile.value(), "/nonexistent/data", "/nonexistent/app"));

    const ProcessInfo& info = ProcessInfo::processInfo();
    // Comparison goes component by component: 16.4.1 is at least 16.4.0 and at least itself, but
    // not 16.4.2 or 17.0.0.
    EXPECT_EQ(info.operatingSystemVersion(), (OperatingSystemVersion{16, 4, 1}));
    EXPECT_TRUE(info.isOperatingSystemAtLeastVersion({16, 4, 0}));
    EXPECT_TRUE(info.isOperatingSystemAtLeastVersion({16, 4, 1}));
    EXPECT_FALSE(info.isOperatingSystemAtLeastVersion({16, 4, 2}));
    EXPECT_FALSE(info.isOperatingSystemAtLeastVersion({17, 0, 0}));
    EXPECT_TRUE(info.isiOSAppOnMac());
}

TEST(ProcessInfoTest, AnswersTheRealProcess)
{
    const ProcessInfo& info = ProcessInfo::processInfo();
    ::setenv("PARVOXEN_TEST_VARIABLE", "a=b", 1);
    // The map is taken while the variable is set and checked after unsetenv, so it must be a
    // snapshot. The value "a=b" shows that only the first '=' separates name from value.
    auto environment = info.environment();
    ::unsetenv("PARVOXEN_TEST_VARIABLE");
    EXPECT_EQ(environment["PARVOXEN_TEST_VARIABLE"], "a=b");

    EXPECT_EQ(info.physicalMemory(),
              static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
    EXPECT_GT(info.physicalMemory(), 0u);
    EXPECT_EQ(info.processName(), "process_info_test");
}

TEST(ProcessInfoTest, PhysicalMemoryIsTheProfilesUnlessItIsZero)
{
    const std::uint64_t machine = ProcessInfo::processInfo().physicalMemory();
    {
        testing_support::ScopedProfile phone(R"({"physicalMemory": 3221225472})");
        // 3221225472 is 3 × 2^30 bytes, and the profile's value is returned unchanged.
        EXPECT_EQ(ProcessInfo::processInfo().physicalMemory(), 3221225472u);
    }
    {
        testing_support::ScopedProfile unset(R"({"physicalMemory": 0})");
        // Zero counts as unset, so the answer falls back to the machine value read before any
        // profile was installed.
        EXPECT_EQ(ProcessInfo::processInfo().physicalMemory(), machine);
    }
    // Negative, fractional and out-of-range numbers are refused when the profile is parsed, before
    // ProcessInfo could see them.
    for (const char* json : {R"({"physicalMemory": -1})", R"({"physicalMemory": 1.5})",
                             R"({"physicalMemory": 1e300})"}) {
        auto profile = device::Profile::fromJson(json, "phone.json");
        ASSERT_FALSE(profile) << json;
        EXPECT_EQ(profile.error().code(), static_cast<std::int64_t>(device::ProfileErrorCode::InvalidValue)) << json;
    }
}

} // namespace
} // namespace foundation
