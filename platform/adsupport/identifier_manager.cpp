/*
 * Reads the advertising identifier from the current device's profile, parses it as a UUID and logs
 * every successful read before returning it. The manager is a function-local static, so it is
 * built on first use.
 */
#include "platform/adsupport/identifier_manager.h"

#include "platform/device/device.h"

#include <stdexcept>

namespace adsupport {

ASIdentifierManager& ASIdentifierManager::sharedManager()
{
    static ASIdentifierManager manager;
    return manager;
}

foundation::UUID ASIdentifierManager::advertisingIdentifier() const
{
    // The shared_ptr keeps the device alive for both the profile read and the log write.
    std::shared_ptr<const device::Device> device = device::Device::current();
    const std::string& text = device->profile().text("advertisingIdentifier");
    std::optional<foundation::UUID> identifier = foundation::UUID::parse(text);
    if (!identifier) // the profile checks it when it is read
        throw std::logic_error("the device profile's advertising identifier is no UUID: " + text);
    // A read is logged only after the text parses, in the UUID's canonical string form.
    device->log().record("advertisingIdentifier.read", {{"identifier", identifier->uuidString()}});
    return *identifier;
}

} // namespace adsupport
