#pragma once
// Whether the system proxy settings list a network interface whose name looks
// like a VPN's: one under "__SCOPED__" that begins with "tap", "tun", "ppp",
// "ipsec" or "utun" (case-sensitive). No settings, no "__SCOPED__" dictionary
// or no such interface: false.
//
// Threading: a pure function, any thread.

#include "platform/foundation/value.h"

#include <optional>

namespace parvoxen {

bool listsVpnInterface(const std::optional<foundation::Dictionary>& proxySettings);

} // namespace parvoxen
