#pragma once
// Test helper: a simulated device with its own application directory and device
// log, installed for one test.

#include "platform/device/device.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/support/device_log_reader.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace uikit::tests {

// Installs a device whose profile is `profileJson`, whose application
// directory is appDirectory() and whose log is logFile().
class SimulatedDevice {
public:
    explicit SimulatedDevice(std::string_view profileJson = "{}")
    {
        std::filesystem::create_directories(appDirectory());
        foundation::Result<device::Profile> profile = device::Profile::fromJson(profileJson, "test profile");
        if (!profile)
            throw std::runtime_error(profile.error().localizedDescription());
        foundation::Result<device::DeviceLog> log = device::DeviceLog::open(logFile());
        if (!log)
            throw std::runtime_error(log.error().localizedDescription());
        scoped_ = std::make_unique<device::ScopedDevice>(
            device::Device(profile.value(), directory_.path() / "data", appDirectory(), std::move(log).value()));
    }

    std::filesystem::path appDirectory() const { return directory_.path() / "App"; }
    std::filesystem::path logFile() const { return directory_.path() / "device.log"; }
    std::vector<foundation::Dictionary> events(std::string_view name) const
    {
        return testing_support::eventsNamed(logFile(), name);
    }

private:
    testing_support::TemporaryDirectory directory_;
    std::unique_ptr<device::ScopedDevice> scoped_;
};

} // namespace uikit::tests
