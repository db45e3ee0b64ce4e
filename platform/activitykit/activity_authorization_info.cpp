/*
 * Reads the current device's profile on each call, so a change to the profile shows up at once.
 */
#include "platform/activitykit/activity_authorization_info.h"

#include "platform/device/device.h"

namespace activitykit {

bool ActivityAuthorizationInfo::areActivitiesEnabled() const
{
    return device::Device::current()->profile().boolean("liveActivitiesEnabled");
}

} // namespace activitykit
