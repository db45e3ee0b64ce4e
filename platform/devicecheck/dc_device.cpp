/*
 * Answers DeviceCheck requests from the simulated device's profile. currentDevice() hands out one
 * shared instance with no state, and each call re-reads the current device's profile. A token
 * request works out its token and error, records both in the device log, then passes them to the
 * completion on the global queue.
 */
#include "platform/devicecheck/dc_device.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/base64.h"

#include <stdexcept>
#include <utility>

namespace devicecheck {

DCDevice& DCDevice::currentDevice()
{
    static DCDevice device;
    return device;
}

bool DCDevice::isSupported() const
{
    return device::Device::current()->profile().boolean("deviceCheckSupported");
}

void DCDevice::generateTokenWithCompletionHandler(TokenCompletion completion) const
{
    // Holding the shared pointer keeps the device, and so the profile reference below, alive for
    // the whole call.
    std::shared_ptr<const device::Device> device = device::Device::current();
    const device::Profile& profile = device->profile();
    std::optional<foundation::Bytes> token;
    std::optional<foundation::Error> error;
    if (!profile.boolean("deviceCheckSupported")) {
        error = foundation::Error::withDescription(kDeviceCheckErrorDomain, kFeatureUnsupported,
                                                   "DeviceCheck is not supported on this device");
    } else {
        const std::string& tokenText = profile.text("deviceCheckToken");
        if (const std::string& description = profile.text("deviceCheckError"); !description.empty())
            error = foundation::Error::withDescription(kDeviceCheckErrorDomain, kUnknownSystemFailure, description);
        // With an error and empty token text no token is made; with no error, empty text still
        // decodes to an empty token.
        if (!error || !tokenText.empty()) {
            token = foundation::base64Decode(tokenText);
            if (!token) // the profile checks it when it is read
                throw std::logic_error("the device profile's DeviceCheck token is not Base64: " + tokenText);
        }
    }
    // Logged before the completion is queued, so the entry always comes first.
    device->log().record("deviceCheck.generateToken",
                         {{"token", token ? foundation::Value(foundation::base64Encode(*token)) : foundation::Value()},
                          {"error", error ? foundation::Value(error->localizedDescription()) : foundation::Value()}});
    if (completion)
        dispatch::Queue::global().async([completion = std::move(completion), token = std::move(token),
                                         error = std::move(error)]() mutable {
            // The lambda is mutable and runs once, so its captures can be moved out.
            completion(std::move(token), std::move(error));
        });
}

} // namespace devicecheck
