#pragma once
// What the process knows about itself and the device it runs on.
//
// Threading: any thread. The answers about the device follow the current
// device::Device; environment() reads the process environment, which must not
// be changed (setenv) by another thread meanwhile.

#include "platform/foundation/operating_system_version.h"

#include <cstdint>
#include <map>
#include <string>

namespace foundation {

class ProcessInfo {
public:
    static const ProcessInfo& processInfo();

    // Every variable of the process environment, by name.
    std::map<std::string, std::string> environment() const;
    // Physical memory in bytes: the device profile's "physicalMemory", or the
    // machine's when that is 0.
    std::uint64_t physicalMemory() const;
    // From the device profile's "systemVersion".
    OperatingSystemVersion operatingSystemVersion() const;
    bool isOperatingSystemAtLeastVersion(const OperatingSystemVersion& version) const;
    // From the device profile's "isiOSAppOnMac".
    bool isiOSAppOnMac() const;
    // The executable's name.
    std::string processName() const;

private:
    ProcessInfo() = default;
};

} // namespace foundation
