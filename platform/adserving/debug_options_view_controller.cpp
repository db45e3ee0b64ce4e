#include "platform/adserving/debug_options_view_controller.h"

#include "platform/device/device.h"

namespace adserving {

DebugOptionsViewController::DebugOptionsViewController(std::string adUnitID)
    : adUnitID_(std::move(adUnitID))
{
    device::Device::current()->log().record("ad.debugOptions", {{"adUnitID", adUnitID_}});
}

} // namespace adserving
