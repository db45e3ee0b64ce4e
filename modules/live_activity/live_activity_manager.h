#pragma once
// LiveActivityManager: NativeModules.LiveActivityManager, through which the
// script starts, lists, updates and ends the app's Live Activities, and the
// event "onPushTokenUpdate" {id, token} that reports every push token an
// activity started here receives (token: lowercase hex, two digits a byte).
//
//   startActivity(data)            -> id once ActivityKit has stored it, or null
//                                     below iOS 16.2 or on a Mac; rejects "Error
//                                     requesting Live Activity <why>." when the
//                                     request is refused or cannot be stored
//   listAllActivities()            -> [{id, data}], greatest id first; [] on a Mac
//   endActivity(id)                -> null, once ended and its monitoring stopped
//   updateActivity(id, data)       -> null (does nothing below iOS 16.2 or on a Mac)
//   getPushTokenForActivity(id)    -> the current token as hex, or null
// Only startActivity ever rejects. A null text argument is the empty text.
// Constant "areActivitiesEnabled": whether the user allows Live Activities.
//
// Threading:
// - The runtime creates the instance and reads its constants on its set-up
//   thread, then calls every exported method on the module's own serial method
//   queue. listAllActivities finishes there. startActivity makes its request
//   there and does the rest (monitoring, its token event, settling) in the
//   request's completion, on ActivityKit's store queue once the activity is
//   stored, so queued starts are stored together.
// - endActivity, updateActivity and getPushTokenForActivity pass their gate
//   there and do the rest in an unstructured task on the shared pool, which
//   settles the promise.
// - Each activity's push-token monitoring is a task on the pool. It sends its
//   events through shared(), the newest instance, whichever instance started it.
// - The task map is guarded by the instance's tasksMutex_ (method queue and end
//   tasks reach it); the class-wide shared slot by a mutex of its own. Neither
//   is held while ActivityKit is called or an event is sent.

#include "modules/live_activity/live_activity_attributes.h"
#include "platform/activitykit/activity.h"
#include "platform/dispatch/task.h"
#include "platform/foundation/value.h"
#include "platform/runtime/modules/event_emitter.h"
#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/modules/promise.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace parvoxen {

class LiveActivityManager : public runtime::ScriptEventEmitter,
                            public std::enable_shared_from_this<LiveActivityManager> {
public:
    using ContentState = LiveActivityAttributes::ContentState;
    using LiveActivity = activitykit::Activity<LiveActivityAttributes>;
    static constexpr const char* kPushTokenUpdateEvent = "onPushTokenUpdate";

    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<runtime::MethodExport> exportedMethods();

    foundation::Dictionary constantsToExport() override;
    std::vector<std::string> supportedEvents() const override;

    // False when the phone app runs on a Mac.
    virtual bool areActivitiesSupported() const;
    virtual void startActivity(std::optional<std::string> data, runtime::PromiseResolve resolve,
                               runtime::PromiseReject reject);
    // Cancels the id's running monitoring, if any, and starts a new one in its place.
    // Any thread.
    virtual void startTokenMonitoring(std::shared_ptr<LiveActivity> activity, const std::string& id);
    virtual void listAllActivities(runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    virtual void endActivity(const std::string& id, runtime::PromiseResolve resolve);
    virtual void updateActivity(std::optional<std::string> id, std::optional<std::string> data,
                                runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    virtual void getPushTokenForActivity(const std::string& id, runtime::PromiseResolve resolve);

    // A monitoring task's body: every token of the activity's pushTokenUpdates
    // goes out as an event, until the sequence finishes or the task is cancelled.
    static asio::awaitable<void> monitorPushTokenUpdates(std::shared_ptr<LiveActivity> activity, std::string id);
    static std::string hexEncodeToken(const foundation::Bytes& token);
    // The newest set-up instance; null before the first.
    static std::shared_ptr<LiveActivityManager> shared();

    // The monitoring task recorded for an id (any thread).
    std::optional<dispatch::Task> tokenMonitoringTask(const std::string& id) const;
    // The ids that have a monitoring task recorded, in their canonical form (any thread).
    std::vector<std::string> monitoredActivityIds() const;

protected:
    // Takes over the shared slot, once the runtime has linked the instance.
    void didAttach() override;

private:
    // The script's entry of endActivity and getPushTokenForActivity: the id as
    // text, and the reject callback released unused, as neither ever rejects.
    template <void (LiveActivityManager::*body)(const std::string&, runtime::PromiseResolve)>
    void withIdNeverRejecting(std::optional<std::string> id, runtime::PromiseResolve resolve,
                              runtime::PromiseReject reject);

    // Cancels and forgets the id's monitoring task, if it has one.
    void stopTokenMonitoring(const std::string& id);
    static void sendPushTokenUpdate(const std::string& id, const foundation::Bytes& token);

    mutable std::mutex tasksMutex_;
    // Activity id (canonical form) to its monitoring task; guarded by tasksMutex_.
    std::unordered_map<std::string, dispatch::Task> tokenMonitoringTasks_;
};

} // namespace parvoxen
