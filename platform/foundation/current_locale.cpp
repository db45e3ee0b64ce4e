/*
 * Builds the current locale from the "locale" text in the current device's profile.
 */
#include "platform/foundation/locale.h"

#include "platform/device/device.h"

namespace foundation {

Locale Locale::currentLocale()
{
    return Locale(device::Device::current()->profile().text("locale"));
}

} // namespace foundation
