/*
 * Implements the script's Live Activity module. Each activity method first checks the platform,
 * and the methods that carry content also check the OS version. Each then calls ActivityKit,
 * either directly or in a detached pool task, and settles the script's promise. Starting an
 * activity records a push-token monitoring task under the activity's canonical id, and ending it
 * cancels and removes that task. Token events go out through the instance held in a process-wide
 * slot that didAttach fills, so the monitoring tasks never need the instance that started them.
 */
#include "modules/live_activity/live_activity_manager.h"

#include "modules/live_activity/activity_lookup.h"
#include "modules/live_activity/stale_date.h"
#include "modules/live_activity/unicode_text.h"
#include "platform/activitykit/activity_authorization_info.h"
#include "platform/foundation/process_info.h"
#include "platform/runtime/modules/module_registry.h"

#include <cstdint>
#include <utility>

namespace parvoxen {
namespace {

using foundation::Value;
using runtime::PromiseReject;
using runtime::PromiseResolve;

// Starting and updating with a content need iOS 16.2; the rest works from 16.1.
bool systemSupportsActivityContent()
{
    return foundation::ProcessInfo::processInfo().isOperatingSystemAtLeastVersion({16, 2, 0});
}

// Holds the newest attached instance for the static senders. Every read and write of `instance`
// takes `mutex`.
struct SharedSlot {
    std::mutex mutex;
    std::shared_ptr<LiveActivityManager> instance; // guarded by mutex
};

SharedSlot& sharedSlot()
{
    // Never destroyed: monitoring tasks on the pool may send while the process exits.
    static SharedSlot* const slot = new SharedSlot;
    return *slot;
}

} // namespace

PV_REGISTER_MODULE(LiveActivityManager)

template <void (LiveActivityManager::*body)(const std::string&, PromiseResolve)>
void LiveActivityManager::withIdNeverRejecting(std::optional<std::string> id, PromiseResolve resolve, PromiseReject)
{
    (this->*body)(std::move(id).value_or(std::string()), std::move(resolve));
}

// Each selector string names the script's method and its arguments, and the member pointer beside
// it is what runs. endActivity and getPushTokenForActivity go through withIdNeverRejecting, which
// turns a null id into the empty text.
std::vector<runtime::MethodExport> LiveActivityManager::exportedMethods()
{
    using M = LiveActivityManager;
    return {
        runtime::exportMethod("supportedEvents", &M::supportedEvents),
        runtime::exportMethod("startActivity:(NSString *)data withResolver:(PromiseResolve)resolve "
                              "withRejecter:(PromiseReject)reject",
                              &M::startActivity),
        runtime::exportMethod("listAllActivities:(PromiseResolve)resolve withRejecter:(PromiseReject)reject",
                              &M::listAllActivities),
        runtime::exportMethod("endActivity:(NSString *)id withResolver:(PromiseResolve)resolve "
                              "withRejecter:(PromiseReject)reject",
                              &M::withIdNeverRejecting<&M::endActivity>),
        runtime::exportMethod("updateActivity:(NSString *)id withData:(NSString *)data "
                              "withResolver:(PromiseResolve)resolve withRejecter:(PromiseReject)reject",
                              &M::updateActivity),
        runtime::exportMethod("getPushTokenForActivity:(NSString *)id withResolver:(PromiseResolve)resolve "
                              "withRejecter:(PromiseReject)reject",
                              &M::withIdNeverRejecting<&M::getPushTokenForActivity>),
    };
}

void LiveActivityManager::didAttach()
{
    // The base class attaches before this instance is published in the slot, so no event is sent
    // through it any earlier.
    ScriptEventEmitter::didAttach();
    std::shared_ptr<LiveActivityManager> previous;
    {
        SharedSlot& slot = sharedSlot();
        std::lock_guard lock(slot.mutex);
        // A newer instance takes the place of the older one, so from then on events follow the
        // newest instance.
        previous = std::exchange(slot.instance, shared_from_this());
    }
    // `previous` may be the last reference; it goes here, outside the lock.
}

std::shared_ptr<LiveActivityManager> LiveActivityManager::shared()
{
    SharedSlot& slot = sharedSlot();
    std::lock_guard lock(slot.mutex);
    // The caller gets its own copy of the pointer, which keeps the instance alive even if a later
    // didAttach replaces it.
    return slot.instance;
}

foundation::Dictionary LiveActivityManager::constantsToExport()
{
    return {{"areActivitiesEnabled", activitykit::ActivityAuthorizationInfo().areActivitiesEnabled()}};
}

std::vector<std::string> LiveActivityManager::supportedEvents() const
{
    return {kPushTokenUpdateEvent};
}

bool LiveActivityManager::areActivitiesSupported() const
{
    // Each of the five activity methods checks this before it touches ActivityKit.
    return !foundation::ProcessInfo::processInfo().isiOSAppOnMac();
}

void LiveActivityManager::startActivity(std::optional<std::string> data, PromiseResolve resolve,
                                        PromiseReject reject)
{
    if (!systemSupportsActivityContent() || !areActivitiesSupported()) {
        resolve(Value());
        return;
    }
    // A null argument becomes the empty text, which still starts an activity: its content is "",
    // and parseStaleDate gives none for it.
    std::string text = std::move(data).value_or(std::string());
    std::optional<foundation::Date> staleDate = parseStaleDate(text);
    const activitykit::ActivityContent<ContentState> content{ContentState{std::move(text)}, staleDate, 0.0};
    // The request uses PushType::token so that ActivityKit issues push tokens for the monitoring
    // to forward. The completion captures shared_from_this(), which keeps the instance alive until
    // the completion runs.
    LiveActivity::request(
        LiveActivityAttributes{}, content, activitykit::PushType::token,
        [self = shared_from_this(), resolve = std::move(resolve),
         reject = std::move(reject)](foundation::Result<std::shared_ptr<LiveActivity>> requested) {
            if (!requested) {
                const foundation::Error& error = requested.error();
                // The message includes the system's description, the code is empty, and the error
                // itself is passed along.
                reject("Error requesting Live Activity " + error.localizedDescription() + ".", "", error);
                return;
            }
            std::shared_ptr<LiveActivity> activity = std::move(requested).value();
            const std::string id = activity->id();
            // Monitoring starts before the current token is read. A token issued in between
            // therefore reaches the script through one path or the other.
            self->startTokenMonitoring(activity, id);
            // If a token already exists it is sent at once; otherwise it arrives later through the
            // monitoring task.
            if (std::optional<foundation::Bytes> token = activity->pushToken())
                sendPushTokenUpdate(id, *token);
            // The promise resolves with the id exactly as ActivityKit gave it, not its canonical
            // form.
            resolve(id);
        });
}

void LiveActivityManager::startTokenMonitoring(std::shared_ptr<LiveActivity> activity, const std::string& id)
{
    // Keys are canonical, so ids that differ only in Unicode normalisation share one task, and the
    // stop and lookup methods use the same form.
    std::string key = canonicalText(id);
    // One step: no end task may slip between the cancel and the replacement.
    std::lock_guard lock(tasksMutex_);
    // The old task is cancelled here, before insert_or_assign overwrites its handle below.
    if (auto running = tokenMonitoringTasks_.find(key); running != tokenMonitoringTasks_.end())
        running->second.cancel();
    // The task holds the activity and the id, not this instance.
    dispatch::Task task = dispatch::Task::detached(
        [activity = std::move(activity), id]() { return monitorPushTokenUpdates(activity, id); });
    tokenMonitoringTasks_.insert_or_assign(std::move(key), std::move(task));
}

asio::awaitable<void> LiveActivityManager::monitorPushTokenUpdates(std::shared_ptr<LiveActivity> activity,
                                                                   std::string id)
{
    // The stream is taken inside the task, from the activity the task holds, so it does not depend
    // on any manager instance.
    const dispatch::AsyncStream<foundation::Bytes> updates = activity->pushTokenUpdates();
    // next() answers none once the sequence finishes or the task is cancelled.
    while (std::optional<foundation::Bytes> token = co_await updates.next())
        sendPushTokenUpdate(id, *token);
}

// This is static so that monitoring tasks, which hold no instance, can send. Each event goes
// through whatever shared() returns at that moment.
void LiveActivityManager::sendPushTokenUpdate(const std::string& id, const foundation::Bytes& token)
{
    // Set before any method of an instance runs, so never empty here.
    if (std::shared_ptr<LiveActivityManager> instance = shared())
        instance->sendEvent(kPushTokenUpdateEvent, foundation::Dictionary{{"id", id}, {"token", hexEncodeToken(token)}});
}

std::string LiveActivityManager::hexEncodeToken(const foundation::Bytes& token)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Each byte takes exactly two characters, so an empty token gives the empty text.
    text.reserve(token.data.size() * 2);
    for (std::uint8_t byte : token.data) {
        // The high four bits pick the first digit and the low four bits the second: 0xA7 gives "a"
        // and then "7".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0f]);
    }
    return text;
}

void LiveActivityManager::listAllActivities(PromiseResolve resolve, PromiseReject)
{
    if (!areActivitiesSupported()) {
        // On a Mac this method answers an empty array, while the other gated methods answer null.
        resolve(foundation::Array{});
        return;
    }
    std::vector<std::shared_ptr<LiveActivity>> activities = LiveActivity::activities();
    // Activities are sorted by canonical id, greatest first, and the sort is stable: ids "b", "a",
    // "c" come out as "c", "b", "a".
    sortByIdDescending(activities);
    foundation::Array items;
    items.reserve(activities.size());
    for (const std::shared_ptr<LiveActivity>& activity : activities)
        items.push_back(foundation::Dictionary{{"id", activity->id()}, {"data", activity->contentState().data}});
    resolve(std::move(items));
}

void LiveActivityManager::endActivity(const std::string& id, PromiseResolve resolve)
{
    if (!areActivitiesSupported()) {
        resolve(Value());
        return;
    }
    // The task captures shared_from_this() because stopTokenMonitoring still needs the instance
    // after the end has completed.
    dispatch::Task::detached([self = shared_from_this(), id, resolve = std::move(resolve)]() -> asio::awaitable<void> {
        // Ids are matched in canonical form. When several activities match, only the first in
        // ActivityKit's order is ended.
        std::vector<std::shared_ptr<LiveActivity>> matches = activitiesWithId(LiveActivity::activities(), id);
        if (!matches.empty()) {
            // Named: g++ 12 destroys temporaries inside a co_await expression twice.
            const std::optional<ContentState> keepContent;
            const activitykit::ActivityUIDismissalPolicy policy = activitykit::ActivityUIDismissalPolicy::immediate();
            // The activity ends with no final content and immediate dismissal, so it leaves the
            // screen at once.
            co_await matches.front()->end(keepContent, policy);
        }
        // Only once the end has returned.
        self->stopTokenMonitoring(id);
        // The promise resolves null whether or not any activity matched.
        resolve(Value());
    });
}

void LiveActivityManager::stopTokenMonitoring(const std::string& id)
{
    const std::string key = canonicalText(id);
    std::lock_guard lock(tasksMutex_);
    // Cancel and erase happen under the same lock that startTokenMonitoring holds, so a concurrent
    // start for the same id runs either wholly before this or wholly after it.
    if (auto running = tokenMonitoringTasks_.find(key); running != tokenMonitoringTasks_.end()) {
        running->second.cancel();
        tokenMonitoringTasks_.erase(running);
    }
}

void LiveActivityManager::updateActivity(std::optional<std::string> id, std::optional<std::string> data,
                                         PromiseResolve resolve, PromiseReject)
{
    if (!systemSupportsActivityContent() || !areActivitiesSupported()) {
        resolve(Value());
        return;
    }
    // The task holds the id, the data and the resolve callback, not this instance.
    dispatch::Task::detached([id = std::move(id).value_or(std::string()), data = std::move(data).value_or(std::string()),
                              resolve = std::move(resolve)]() -> asio::awaitable<void> {
        std::vector<std::shared_ptr<LiveActivity>> matches = activitiesWithId(LiveActivity::activities(), id);
        // Finding no matching activity is not an error; the promise simply resolves null.
        if (matches.empty()) {
            resolve(Value());
            co_return;
        }
        // The stale date is read again from the new text, so an update can set it, move it or
        // clear it.
        const activitykit::ActivityContent<ContentState> content{ContentState{data}, parseStaleDate(data), 0.0};
        // Only the first match is updated, in the same way that endActivity ends only the first.
        co_await matches.front()->update(content);
        resolve(Value());
    });
}

void LiveActivityManager::getPushTokenForActivity(const std::string& id, PromiseResolve resolve)
{
    if (!areActivitiesSupported()) {
        resolve(Value());
        return;
    }
    dispatch::Task::detached([id, resolve = std::move(resolve)]() -> asio::awaitable<void> {
        std::vector<std::shared_ptr<LiveActivity>> matches = activitiesWithId(LiveActivity::activities(), id);
        std::optional<foundation::Bytes> token;
        if (!matches.empty())
            token = matches.front()->pushToken();
        // The answer is null both when no activity matches and when the matching activity has no
        // token yet.
        resolve(token ? Value(hexEncodeToken(*token)) : Value());
        co_return;
    });
}

std::optional<dispatch::Task> LiveActivityManager::tokenMonitoringTask(const std::string& id) const
{
    // Looking up by canonical form means any normalisation of an id finds its task.
    const std::string key = canonicalText(id);
    std::lock_guard lock(tasksMutex_);
    auto found = tokenMonitoringTasks_.find(key);
    if (found == tokenMonitoringTasks_.end())
        return std::nullopt;
    // The caller receives its own copy of the task handle; the map entry stays in place.
    return found->second;
}

std::vector<std::string> LiveActivityManager::monitoredActivityIds() const
{
    std::lock_guard lock(tasksMutex_);
    std::vector<std::string> ids;
    ids.reserve(tokenMonitoringTasks_.size());
    // The ids are the map keys, so they are canonical and come in the unordered map's unspecified
    // order.
    for (const auto& entry : tokenMonitoringTasks_)
        ids.push_back(entry.first);
    return ids;
}

} // namespace parvoxen
