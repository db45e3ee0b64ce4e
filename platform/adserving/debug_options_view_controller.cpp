/*
 * Logs the ad unit id under "ad.debugOptions" as soon as the screen is made.
 */
#include "platform/adserving/debug_options_view_controller.h"

#include "platform/device/device.h"

namespace adserving {

DebugOptionsViewController::DebugOptionsViewController(const std::string& adUnitID)
{
    device::Device::current()->log().record("ad.debugOptions", {{"adUnitID", adUnitID}});
}

} // namespace adserving
