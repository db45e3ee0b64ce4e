#pragma once
// Installs, for one test's scope, a device whose profile is the given JSON and
// which has no data or application directory and no log.

#include "platform/device/device.h"

#include <stdexcept>
#include <string_view>

namespace testing_support {

class ScopedProfile {
public:
    explicit ScopedProfile(std::string_view json) : scoped_(deviceWith(json)) {}

private:
    static device::Device deviceWith(std::string_view json)
    {
        foundation::Result<device::Profile> profile = device::Profile::fromJson(json, "test profile");
        if (!profile)
            throw std::invalid_argument(profile.error().localizedDescription());
        return device::Device(profile.value(), "/nonexistent/data", "/nonexistent/app");
    }

    device::ScopedDevice scoped_;
};

} // namespace testing_support
