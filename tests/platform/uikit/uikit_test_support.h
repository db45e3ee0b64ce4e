#pragma once
// Test helpers: a simulated device with its own application directory and
// device log, installed for one test, and a reader for what the log recorded.

#include "platform/device/device.h"
#include "platform/foundation/json.h"
#include "tests/platform/device/temporary_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit::tests {

inline std::vector<foundation::Dictionary> readDeviceLog(const std::filesystem::path& file)
{
    std::vector<foundation::Dictionary> events;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        foundation::Result<foundation::Value> parsed = foundation::parseJson(line);
        if (parsed && parsed.value().asDictionary())
            events.push_back(*parsed.value().asDictionary());
        else
            ADD_FAILURE() << "device log line is not a JSON object: " << line;
    }
    return events;
}

// The logged events named `event`, in order.
inline std::vector<foundation::Dictionary> eventsNamed(const std::vector<foundation::Dictionary>& events,
                                                       std::string_view event)
{
    std::vector<foundation::Dictionary> named;
    for (const foundation::Dictionary& logged : events) {
        if (const foundation::Value* name = logged.find("event");
            name && name->asString() && *name->asString() == event)
            named.push_back(logged);
    }
    return named;
}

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
        return eventsNamed(readDeviceLog(logFile()), name);
    }

private:
    testing_support::TemporaryDirectory directory_;
    std::unique_ptr<device::ScopedDevice> scoped_;
};

} // namespace uikit::tests
