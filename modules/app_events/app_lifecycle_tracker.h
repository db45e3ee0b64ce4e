#pragma once
// AppLifecycleTracker: TurboModuleRegistry.get("AppLifecycleTracker"), a
// direct-binding module (null while direct-binding modules are off), which
// keeps the newest 100 lifecycle transitions in the standard user defaults,
// under "AppLifecycleTracker_Events", across launches, and reports each
// transition to the script.
//
//   getLifecycleEvents()  -> [{type, timestamp}], oldest first; [] when the key
//                            holds anything but an array
//   getCurrentSession()   -> {startTime: the call's time, isActive: not in the background}
//   onAppStateChange(fn)  -> a subscription; fn({state, timestamp})
//
//   transition            recorded type           emitted state   in the background
//   creation              foreground|background   none            the application's state is background
//   will-resign-active    inactive                inactive        unchanged
//   did-become-active     foreground              active          false
//   did-enter-background  background              background      true
//   will-terminate        terminated              terminated      unchanged
//
// Each transition reads the record, appends its entry, keeps the newest 100,
// stores and synchronises the record, and only then emits. Times are
// milliseconds since 1970, unrounded; the event reads the clock again.
//
// Threading:
// - Created and released on the main thread (the runtime's module manager);
//   the transition handlers run there, where UIKit posts its notifications.
// - getLifecycleEvents() and getCurrentSession() run on the script thread,
//   while the main thread may record: the user defaults may be used from any
//   thread, and isInBackground_ is an atomic written only on the main thread.
// - makeBinding() on the script thread.

#include "modules/app_events/native_app_lifecycle_tracker_spec.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parvoxen {

class AppLifecycleTracker : public NativeAppLifecycleTrackerSpecBase, public NativeAppLifecycleTrackerSpec {
public:
    static constexpr const char* kEventsKey = "AppLifecycleTracker_Events";
    static constexpr std::size_t kMaxEvents = 100;

    // The name the script asks for: the class's own.
    static std::string moduleName() { return "AppLifecycleTracker"; }

    // Observes the lifecycle and records the creation.
    AppLifecycleTracker();

    std::shared_ptr<runtime::NativeModuleBinding> makeBinding(const runtime::BindingParameters& parameters) override;
    foundation::Array getLifecycleEvents() override;
    foundation::Dictionary getCurrentSession() override;

private:
    void setupLifecycleObservers();
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillTerminate();
    // Sets isInBackground_ when `inBackground` says, records, then emits.
    void handleTransition(std::optional<bool> inBackground, const char* recordedType, const char* emittedState);
    void recordLifecycleEvent(const std::string& type);

    const std::shared_ptr<foundation::UserDefaults> userDefaults_;
    std::atomic<bool> isInBackground_{false};
    // Last, so the observers go before anything their handlers use.
    std::vector<foundation::Observation> observations_;
};

} // namespace parvoxen
