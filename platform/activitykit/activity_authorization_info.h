#pragma once
// Whether the user allows the app's Live Activities: the current device
// profile's "liveActivitiesEnabled".
//
// Threading: any thread.

namespace activitykit {

class ActivityAuthorizationInfo {
public:
    bool areActivitiesEnabled() const;
};

} // namespace activitykit
