/*
 * Provides one process-wide scheduler, with no state, whose only action is to record in the
 * current device's log that launching finished.
 */
#include "platform/services/background_fetch_scheduler.h"

#include "platform/device/device.h"

namespace services {

BackgroundFetchScheduler& BackgroundFetchScheduler::sharedInstance()
{
    static BackgroundFetchScheduler scheduler;
    return scheduler;
}

void BackgroundFetchScheduler::didFinishLaunching()
{
    device::Device::current()->log().record("backgroundFetch.didFinishLaunching");
}

} // namespace services
