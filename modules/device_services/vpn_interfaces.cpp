/*
 * Reads the "__SCOPED__" dictionary of the proxy settings and answers true as soon as one
 * interface name starts with one of the five prefixes. The test looks only at the names, not at
 * the values stored under them.
 */
#include "modules/device_services/vpn_interfaces.h"

#include <array>
#include <string_view>

namespace parvoxen {
namespace {

constexpr std::array<std::string_view, 5> kVpnInterfacePrefixes = {"tap", "tun", "ppp", "ipsec", "utun"};

} // namespace

bool listsVpnInterface(const std::optional<foundation::Dictionary>& proxySettings)
{
    if (!proxySettings)
        return false;
    const foundation::Value* scoped = proxySettings->find("__SCOPED__");
    if (!scoped || !scoped->asDictionary())
        return false;
    // Dictionary keys are always text, so every interface name is tested.
    for (const foundation::Dictionary::Entry& entry : *scoped->asDictionary()) {
        for (std::string_view prefix : kVpnInterfacePrefixes) {
            // Only the start of the name is tested: "utun3" matches through "utun" alone, since it
            // does not begin with "tun", and "ppp0" matches "ppp".
            if (entry.first.starts_with(prefix))
                return true;
        }
    }
    return false;
}

} // namespace parvoxen
