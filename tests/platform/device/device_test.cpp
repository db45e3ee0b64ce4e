/*
 * Tests how Device picks its default data directory from XDG_DATA_HOME or HOME. It also checks
 * that ScopedDevice makes a device current for a scope and then restores the previous one, while a
 * device already handed out by current() stays usable after its scope ends.
 */
#include "platform/device/device.h"

#include "tests/platform/device/temporary_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace device {
namespace {

// Sets an environment variable for a scope; restores it after.
class ScopedEnvironment {
public:
    // Saves the old value before changing it; a null value unsets the variable. The name is not
    // copied, so it must outlive the object.
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if there was none before.
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DeviceTest, DefaultDataDirectoryFollowsTheBaseDirectoryRules)
{
    ScopedEnvironment home("HOME", "/home/someone");
    {
        ScopedEnvironment xdg("XDG_DATA_HOME", "/var/data");
        // An absolute XDG_DATA_HOME is used as the base directory.
        EXPECT_EQ(Device::defaultDataDirectory(), "/var/data/parvoxen");
    }
    {
        ScopedEnvironment xdg("XDG_DATA_HOME", "relative/data");
        // A relative XDG_DATA_HOME is ignored, falling back to HOME plus .local/share.
        EXPECT_EQ(Device::defaultDataDirectory(), "/home/someone/.local/share/parvoxen");
    }
    {
        ScopedEnvironment xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(Device::defaultDataDirectory(), "/home/someone/.local/share/parvoxen");
    }
}

TEST(DeviceTest, ScopedDevicesNestAndRestoreThePreviousDevice)
{
    std::shared_ptr<const Device> before = Device::current();
    ASSERT_NE(before, nullptr);
    {
        // Each ScopedDevice makes its device current and brings back the previous one when it goes
        // out of scope, so they nest like a stack.
        ScopedDevice outer(Device(Profile(), "/data/outer", "/app/outer"));
        EXPECT_EQ(Device::current()->dataDirectory(), "/data/outer");
        {
            auto mac = Profile::fromJson(R"({"isiOSAppOnMac": true})", "test");
            ASSERT_TRUE(mac);
            ScopedDevice inner(Device(mac.value(), "/data/inner", "/app/inner"));
            EXPECT_EQ(Device::current()->applicationDirectory(), "/app/inner");
            EXPECT_TRUE(Device::current()->profile().boolean("isiOSAppOnMac"));
        }
        EXPECT_EQ(Device::current()->dataDirectory(), "/data/outer");
    }
    EXPECT_EQ(Device::current(), before);
}

TEST(DeviceTest, AnAnsweredDeviceOutlivesItsScope)
{
    std::shared_ptr<const Device> held;
    {
        ScopedDevice scoped(Device(Profile(), "/data/held", "/app/held"));
        // current() returns shared ownership, so held keeps the device alive after the scope
        // replaces it.
        held = Device::current();
    }
    EXPECT_EQ(held->dataDirectory(), "/data/held");
    EXPECT_NE(Device::current(), held);
}

} // namespace
} // namespace device
