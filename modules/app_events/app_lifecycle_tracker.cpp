/*
 * Keeps a persisted, size-limited history of application lifecycle transitions and reports each
 * one to script. The constructor reads whether the app is in the background, subscribes to four
 * application notifications and records an initial foreground or background entry. Every
 * notification goes through handleTransition, which may update the background flag, appends a
 * timestamped entry to the array stored in user defaults under kEventsKey, trims it to the newest
 * kMaxEvents, synchronizes and emits onAppStateChange. getLifecycleEvents reads the stored array
 * back, and getCurrentSession reports the present time with the flag.
 */
#include "modules/app_events/app_lifecycle_tracker.h"

#include "platform/foundation/class_registry.h"
#include "platform/uikit/application.h"
#include "platform/uikit/application_notifications.h"

#include <cstddef>
#include <iterator>

namespace parvoxen {
namespace {

using foundation::Array;
using foundation::Dictionary;

// Wall-clock time in milliseconds since 1970, kept as a double.
double millisecondsSince1970()
{
    return foundation::Date::now().secondsSince1970 * 1000.0;
}

} // namespace

// Not a registered module: the module manager finds the class by name.
PV_REGISTER_CLASS(AppLifecycleTracker);

AppLifecycleTracker::AppLifecycleTracker()
    : userDefaults_(foundation::UserDefaults::standard())
    , isInBackground_(uikit::UIApplication::sharedApplication().applicationState()
                      == uikit::UIApplicationState::Background)
{
    setupLifecycleObservers();
    recordLifecycleEvent(isInBackground_ ? "background" : "foreground");
}

std::shared_ptr<runtime::NativeModuleBinding> AppLifecycleTracker::makeBinding(
    const runtime::BindingParameters& parameters)
{
    return std::make_shared<NativeAppLifecycleTrackerSpecJSI>(parameters);
}

void AppLifecycleTracker::setupLifecycleObservers()
{
    struct Observed {
        const char* notification;
        void (AppLifecycleTracker::*handler)();
    };
    const Observed observed[] = {
        {uikit::UIApplicationWillResignActiveNotification, &AppLifecycleTracker::applicationWillResignActive},
        {uikit::UIApplicationDidBecomeActiveNotification, &AppLifecycleTracker::applicationDidBecomeActive},
        {uikit::UIApplicationDidEnterBackgroundNotification, &AppLifecycleTracker::applicationDidEnterBackground},
        {uikit::UIApplicationWillTerminateNotification, &AppLifecycleTracker::applicationWillTerminate},
    };
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    // Each observation token is kept in observations_. The closure captures this and the
    // member-function pointer, and dispatches to that handler.
    for (const auto& [notification, handler] : observed)
        observations_.push_back(center.addObserver(
            this, notification, [this, handler = handler](const foundation::Notification&) { (this->*handler)(); }));
}

void AppLifecycleTracker::applicationWillResignActive()
{
    handleTransition(std::nullopt, "inactive", "inactive");
}

void AppLifecycleTracker::applicationDidBecomeActive()
{
    handleTransition(false, "foreground", "active");
}

void AppLifecycleTracker::applicationDidEnterBackground()
{
    handleTransition(true, "background", "background");
}

void AppLifecycleTracker::applicationWillTerminate()
{
    handleTransition(std::nullopt, "terminated", "terminated");
}

// A nullopt leaves isInBackground_ unchanged, as for resign-active and terminate, which neither
// enter nor leave the background.
void AppLifecycleTracker::handleTransition(std::optional<bool> inBackground, const char* recordedType,
                                           const char* emittedState)
{
    if (inBackground)
        isInBackground_ = *inBackground;
    recordLifecycleEvent(recordedType);
    // The recorded and emitted names differ only on becoming active: the entry is stored as
    // "foreground" but emitted as "active".
    emitOnAppStateChange(Dictionary{{"state", emittedState}, {"timestamp", millisecondsSince1970()}});
}

void AppLifecycleTracker::recordLifecycleEvent(const std::string& type)
{
    Dictionary entry{{"type", type}, {"timestamp", millisecondsSince1970()}};
    // A missing or non-array value starts an empty history.
    Array events = userDefaults_->arrayForKey(kEventsKey).value_or(Array{});
    events.push_back(std::move(entry));
    // Keeps only the last kMaxEvents entries: with a limit of N and N + 1 entries, only the oldest
    // entry is erased.
    if (events.size() > kMaxEvents)
        events.erase(events.begin(), std::prev(events.end(), static_cast<std::ptrdiff_t>(kMaxEvents)));
    // The store refuses only what a property list cannot hold (and logs it);
    // texts and numbers it always takes.
    if (userDefaults_->setObject(std::move(events), kEventsKey))
        userDefaults_->synchronize();
}

Array AppLifecycleTracker::getLifecycleEvents()
{
    return userDefaults_->arrayForKey(kEventsKey).value_or(Array{});
}

Dictionary AppLifecycleTracker::getCurrentSession()
{
    // startTime is the time of this call, not a stored session start.
    return Dictionary{{"startTime", millisecondsSince1970()}, {"isActive", !isInBackground_}};
}

} // namespace parvoxen
