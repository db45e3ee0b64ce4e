#include "platform/apptracking/tracking_manager.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace apptracking {
namespace {

// The status a request decided, and the device it was decided on.
struct Decision {
    std::mutex mutex;
    std::weak_ptr<const device::Device> device;
    std::optional<AuthorizationStatus> decided;
};

Decision& decision()
{
    // Never destroyed: pool threads may still ask while the process exits.
    static Decision* const shared = new Decision;
    return *shared;
}

AuthorizationStatus profileStatus(const device::Device& device, std::string_view key)
{
    // The profile holds whole numbers from 0 here, exact in a double.
    return static_cast<AuthorizationStatus>(static_cast<std::uint64_t>(device.profile().number(key)));
}

// The current status; a device installed since the last decision starts over.
AuthorizationStatus statusLocked(Decision& state, const std::shared_ptr<const device::Device>& device)
{
    if (state.device.lock() != device) {
        state.device = device;
        state.decided.reset();
    }
    return state.decided.value_or(profileStatus(*device, "trackingAuthorizationStatus"));
}

} // namespace

AuthorizationStatus ATTrackingManager::trackingAuthorizationStatus()
{
    std::shared_ptr<const device::Device> device = device::Device::current();
    Decision& state = decision();
    std::lock_guard lock(state.mutex);
    return statusLocked(state, device);
}

void ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(Completion completion)
{
    std::shared_ptr<const device::Device> device = device::Device::current();
    AuthorizationStatus status;
    bool prompted = false;
    {
        Decision& state = decision();
        std::lock_guard lock(state.mutex);
        status = statusLocked(state, device);
        if (status == AuthorizationStatus::NotDetermined) {
            prompted = true;
            status = profileStatus(*device, "trackingPromptAnswer");
            state.decided = status;
        }
    }
    device->log().record("trackingAuthorization.request",
                         {{"prompted", prompted}, {"status", static_cast<std::uint64_t>(status)}});
    if (completion)
        dispatch::Queue::global().async([completion = std::move(completion), status] { completion(status); });
}

} // namespace apptracking
