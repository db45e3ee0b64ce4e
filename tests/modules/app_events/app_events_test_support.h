#pragma once
// Shared by the application event observers' tests: the lifecycle record as the
// standard user defaults hold it in memory and on disk, records of a given
// length, and the application's state. Every helper runs on the main thread,
// with a simulated device installed (uikit::tests::SimulatedDevice).

#include "modules/app_events/app_lifecycle_tracker.h"
#include "tests/modules/app_events/lifecycle_record.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/application.h"
#include "platform/uikit/application_notifications.h"
#include "tests/platform/runtime/value_printer.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvoxen::tests {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using uikit::UIApplicationState;
using app_events_testing::isWellFormedEntry;
using app_events_testing::millisecondsNow;
using app_events_testing::typesOf;

// The record in the standard store, as getLifecycleEvents would answer it.
inline Array storedRecord()
{
    return foundation::UserDefaults::standard()->arrayForKey(AppLifecycleTracker::kEventsKey).value_or(Array{});
}

// The record as the store's file holds it now, read afresh.
inline Array synchronisedRecord()
{
    foundation::UserDefaults fromDisk(foundation::UserDefaults::standard()->file());
    return fromDisk.arrayForKey(AppLifecycleTracker::kEventsKey).value_or(Array{});
}

inline void storeUnderTheKey(Value value)
{
    auto defaults = foundation::UserDefaults::standard();
    ASSERT_TRUE(defaults->setObject(std::move(value), AppLifecycleTracker::kEventsKey));
    ASSERT_TRUE(defaults->synchronize());
}

// `count` entries as an earlier launch left them: "background", timestamps 0, 1, 2...
inline Array earlierEntries(int count)
{
    Array entries;
    for (int index = 0; index < count; ++index)
        entries.push_back(Dictionary{{"type", "background"}, {"timestamp", static_cast<double>(index)}});
    return entries;
}

inline void setApplicationState(UIApplicationState state)
{
    uikit::UIApplication::sharedApplication().setApplicationState(state);
}

inline void postWillTerminate()
{
    foundation::NotificationCenter::defaultCenter().post(uikit::UIApplicationWillTerminateNotification,
                                                         &uikit::UIApplication::sharedApplication());
}

} // namespace parvoxen::tests
