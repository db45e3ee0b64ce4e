/*
 * Builds the system proxy settings from the device profile. The settings are absent when
 * "proxySettingsAvailable" is false. Otherwise each interface gets a copy of the direct-connection
 * entries under "__SCOPED__". The interfaces come from the profile's "proxyInterfaces", or from
 * the host's interfaces when that list is empty. The top level carries the same direct entries.
 */
#include "platform/cfnetwork/proxy_settings.h"

#include "platform/device/device.h"
#include "platform/foundation/system_log.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <net/if.h>
#include <string>
#include <vector>

namespace cfnetwork {
namespace {

// This machine's network interfaces, in index order.
std::vector<std::string> machineInterfaces()
{
    using NameIndex = struct if_nameindex;
    // The custom deleter hands the list back with if_freenameindex on every return path; a null
    // list means the system call failed, and errno says why.
    std::unique_ptr<NameIndex, void (*)(NameIndex*)> interfaces(::if_nameindex(), ::if_freenameindex);
    if (!interfaces) {
        foundation::systemLog(std::string("proxy settings: cannot list the network interfaces: ") +
                              std::strerror(errno));
        // When listing fails, the failure is logged and no interfaces are scoped, so the settings
        // still come back with an empty "__SCOPED__".
        return {};
    }
    std::vector<std::string> names;
    // The array ends with an entry whose index is 0, which is never copied.
    for (const NameIndex* entry = interfaces.get(); entry->if_index != 0; ++entry)
        names.emplace_back(entry->if_name);
    return names;
}

// The entries of a connection without a proxy.
foundation::Dictionary directConnection()
{
    return {
        {"ExceptionsList", foundation::Array{"*.local", "169.254/16"}},
        {"FTPPassive", 1},
        {"HTTPEnable", 0},
        {"HTTPSEnable", 0},
        {"ProxyAutoConfigEnable", 0},
    };
}

} // namespace

std::optional<foundation::Dictionary> copySystemProxySettings()
{
    const device::Profile& profile = device::Device::current()->profile();
    if (!profile.boolean("proxySettingsAvailable"))
        return std::nullopt;
    std::vector<std::string> names = profile.textList("proxyInterfaces");
    if (names.empty())
        names = machineInterfaces();

    foundation::Dictionary scoped;
    // The names are moved into the dictionary because the vector is not used again.
    for (std::string& name : names)
        scoped.set(std::move(name), directConnection());
    // The top level holds the same direct entries, so a reader that ignores "__SCOPED__" still
    // sees that no proxy is used.
    foundation::Dictionary settings = directConnection();
    settings.set("__SCOPED__", std::move(scoped));
    return settings;
}

} // namespace cfnetwork
