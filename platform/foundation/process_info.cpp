/*
 * Answers questions about the process from three sources. The environment and executable name come
 * from the C library. Memory comes from the current device's profile, or else from sysconf. The
 * system version and the iOS-on-Mac flag come from the profile.
 */
#include "platform/foundation/process_info.h"

#include "platform/device/device.h"

#include <errno.h>
#include <unistd.h>

extern char** environ;

namespace foundation {

// One shared instance holding no state, so each answer is read afresh.
const ProcessInfo& ProcessInfo::processInfo()
{
    static const ProcessInfo info;
    return info;
}

std::map<std::string, std::string> ProcessInfo::environment() const
{
    std::map<std::string, std::string> variables;
    // environ may be null. Each entry is split at its first '='. An entry without one is skipped,
    // and for a repeated name emplace keeps the first.
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
}

std::uint64_t ProcessInfo::physicalMemory() const
{
    // The profile holds a whole number of bytes, at most 2^53.
    if (double bytes = device::Device::current()->profile().number("physicalMemory"); bytes > 0)
        return static_cast<std::uint64_t>(bytes);
    // If either query fails or gives zero, 0 is answered; otherwise for example 4096 pages of
    // 16384 bytes give 67108864.
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// If the text still does not parse, 0.0.0 is answered, which is at or below every version parse
// can produce.
OperatingSystemVersion ProcessInfo::operatingSystemVersion() const
{
    // The profile refuses a systemVersion that does not parse.
    return OperatingSystemVersion::parse(device::Device::current()->profile().text("systemVersion")).value_or(OperatingSystemVersion{});
}

bool ProcessInfo::isOperatingSystemAtLeastVersion(const OperatingSystemVersion& version) const
{
    // The defaulted ordering compares major, then minor, then patch, so 17.5.0 counts as at least
    // 17.4.9.
    return operatingSystemVersion() >= version;
}

bool ProcessInfo::isiOSAppOnMac() const
{
    return device::Device::current()->profile().boolean("isiOSAppOnMac");
}

std::string ProcessInfo::processName() const
{
    // The GNU C library's name for the part of argv[0] after its last slash.
    return program_invocation_short_name;
}

} // namespace foundation
