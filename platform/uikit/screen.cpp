#include "platform/uikit/screen.h"

#include "platform/device/device.h"

namespace uikit {

const UIScreen& UIScreen::mainScreen()
{
    static const UIScreen screen;
    return screen;
}

CGRect UIScreen::bounds() const
{
    std::shared_ptr<const device::Device> device = device::Device::current();
    const device::Profile& profile = device->profile();
    return {{}, {profile.number("screenWidth"), profile.number("screenHeight")}};
}

} // namespace uikit
