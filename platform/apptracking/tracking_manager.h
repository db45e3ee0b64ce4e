#pragma once
// App tracking transparency: whether the user lets the app track them, and the
// prompt that asks.
//
// The status comes from the device profile's "trackingAuthorizationStatus"
// until a request decides it. A request while the status is not determined
// shows the prompt, and the user picks the profile's "trackingPromptAnswer";
// that answer is the status for as long as the same device is installed (the
// rest of the run). A request with the status already decided shows nothing
// and answers it. Either way the completion runs on a pool thread, never inside
// the call: callers meet one rule whatever the status. Each request shows in the
// device log as {"event":"trackingAuthorization.request","prompted":BOOL,
// "status":N}, before its completion runs.
//
// Threading: every member may be called from any thread at once; one lock
// guards the decided status, so concurrent requests prompt once.

#include <cstdint>
#include <functional>

namespace apptracking {

// As the platform numbers them. A status may hold other values too, from newer
// systems: they are statuses the app does not know.
enum class AuthorizationStatus : std::uint64_t {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

class ATTrackingManager {
public:
    using Completion = std::function<void(AuthorizationStatus status)>;

    static AuthorizationStatus trackingAuthorizationStatus();
    // An empty completion is allowed: the request still prompts.
    static void requestTrackingAuthorizationWithCompletionHandler(Completion completion);

    ATTrackingManager() = delete;
};

} // namespace apptracking
