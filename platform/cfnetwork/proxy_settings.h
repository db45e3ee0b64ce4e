#pragma once
// The system's proxy settings, as the phone's network framework copies them
// out: a dictionary with the proxy entries in force and, under "__SCOPED__",
// the same entries per network interface, keyed by interface name in the
// system's order.
//
// The simulated device uses no proxy, so the entries say so ("HTTPEnable" 0,
// "HTTPSEnable" 0, "ProxyAutoConfigEnable" 0, "FTPPassive" 1 and the local
// "ExceptionsList"). The interfaces are the profile's "proxyInterfaces", or
// this machine's own network interfaces when that list is empty; with
// "proxySettingsAvailable" false the system answers no settings at all.
//
// Threading: any thread; each call answers a fresh value.

#include "platform/foundation/value.h"

#include <optional>

namespace cfnetwork {

std::optional<foundation::Dictionary> copySystemProxySettings();

} // namespace cfnetwork
