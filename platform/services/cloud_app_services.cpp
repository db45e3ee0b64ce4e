/*
 * Accepts only the first configure() in the process, tracked by one atomic flag that
 * isConfigured() reads; every call is recorded on the device, and refused ones are also reported.
 */
#include "platform/services/cloud_app_services.h"

#include "platform/device/device.h"
#include "platform/foundation/system_log.h"

#include <atomic>

namespace services {
namespace {

std::atomic<bool> configured{false};

} // namespace

void CloudAppServices::configure()
{
    // exchange returns the previous value, so only the call that flips the flag from false sees
    // false, even when calls race.
    const bool accepted = !configured.exchange(true);
    if (!accepted)
        foundation::systemLog("[CloudAppServices] The default app has already been configured; "
                              "the new configuration is ignored.");
    device::Device::current()->log().record("cloudAppServices.configure", {{"accepted", accepted}});
}

bool CloudAppServices::isConfigured()
{
    return configured.load();
}

} // namespace services
