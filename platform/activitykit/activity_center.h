#pragma once
// The device's Live Activities, whatever their attributes type: the
// non-generic core behind Activity<Attributes>.
//
// Each activity keeps its attributes and content state in serialised form
// (JSON text, as the types encoded them) and is decoded by its type when read.
// The center never decodes by itself: an attributes type registers the rules
// of its content state (registerType) the first time Activity<A> is used, and
// every form is checked against them before it is kept. Activities kept from
// an earlier launch are checked when their type registers; one whose content
// state no longer decodes is dropped, with its whole record on the system log.
//
// Activities live in the device's data directory (ActivityStore), loaded when
// the center is made, so they outlast a relaunch. Changes are written by group
// commit (PendingWrites): every change made while a write is in flight, or
// together with others, goes into the next single write of the whole file, and
// its caller hears back only once that write has finished. A request whose
// write fails is withdrawn and fails (PersistenceFailure); an update, an end or
// a push token that cannot be kept stays in effect, with a system log line.
// The device log records "activity.request" (once kept),
// "activity.requestFailed", "activity.update", "activity.end",
// "activity.pushToken", "activity.pushRejected" and "activity.discarded".
//
// Push tokens: a request with push updates gets a random 32-byte token at once
// when the profile's "pushTokenOnRequest" is true; issuePushToken() gives a new
// one later. pushTokenUpdates() yields the current token first, if there is
// one, then every token issued after the call; the sequence finishes when the
// activity ends, and ends early when its task is cancelled (each call keeps a
// small producer handle with the activity until it ends).
//
// Threading: every member may be called from any thread at once (the system's
// module calls from its method queue and from pool tasks together); one mutex
// guards the activities. Writes run one at a time on the center's store queue
// (a serial queue), each with a snapshot taken under the mutex; the completions
// of the changes a write held run there after it, in the order they were
// committed, and must not wait for another write. issuePushToken() and receivePush() wait
// for theirs: call them off the shared pool (the control channel runs them on
// the main thread).

#include "platform/activitykit/activity_content.h"
#include "platform/activitykit/activity_store.h"
#include "platform/activitykit/pending_writes.h"
#include "platform/device/device.h"
#include "platform/dispatch/async_stream.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace activitykit {

inline constexpr const char* kActivityErrorDomain = "ActivityKit.ActivityAuthorizationError";
enum class ActivityErrorCode : std::int64_t {
    Denied = 1,      // the user disabled Live Activities ("liveActivitiesEnabled")
    Unsupported = 2, // the system is older than the call
    Refused = 3,     // the profile's "activityRequestError"
    InvalidContent = 4,
    UnknownActivity = 5,
    NoPushUpdates = 6,      // a push token for an activity requested without push type token
    UnknownType = 7,        // a push for an attributes type the app has not used in this launch
    PersistenceFailure = 8, // the activity could not be written to the data directory
};

// Checks a serialised content state against its type's decoding rules.
using ContentStateRules = std::function<foundation::Status(std::string_view serialisedState)>;

// An activity's state; what Activity<A> holds. Its id never changes.
struct ActivityRecord;
struct ActivityHandle {
    std::string id;
    std::shared_ptr<ActivityRecord> record;
};

// The attributes type's name as kept with its activities: the demangled C++ name.
std::string attributesTypeName(const std::type_info& type);

class ActivityCenter : public std::enable_shared_from_this<ActivityCenter> {
public:
    using RequestCompletion = std::function<void(foundation::Result<ActivityHandle>)>;

    // The center of the current device; a new one (loaded from the device's data
    // directory) when another device has been installed since the last call.
    static std::shared_ptr<ActivityCenter> current();

    ActivityCenter(const ActivityCenter&) = delete;
    ActivityCenter& operator=(const ActivityCenter&) = delete;

    // The first registration of a type checks its kept activities (running the
    // rules under the center's lock, so they must not call back into it); later
    // registrations of the type do nothing.
    void registerType(const std::string& type, ContentStateRules rules);

    // Content with a state already checked by the type's rules. A refusal
    // (kActivityErrorDomain) reaches `completion` before request() returns:
    // Unsupported below iOS 16.2, Denied, Refused, InvalidContent for a relevance
    // score or stale date that is not finite. Otherwise the activity is listed at
    // once and `completion` gets it once the write holding it has finished, or
    // PersistenceFailure when that write failed (the activity is withdrawn).
    void request(const std::string& type, std::string attributes, StoredContent content, bool pushUpdates,
                 RequestCompletion completion);
    // Records a request that failed before it reached the center (its forms
    // could not be made) and answers the error.
    foundation::Error requestFailed(const std::string& type, foundation::Error error);
    // The type's current activities, in request order.
    std::vector<ActivityHandle> activities(const std::string& type) const;

    // Also for ended activities: the content they ended with.
    StoredContent content(const ActivityRecord& record) const;
    std::optional<foundation::Bytes> pushToken(const ActivityRecord& record) const;
    dispatch::AsyncStream<foundation::Bytes> pushTokenUpdates(ActivityRecord& record);
    // Checked content. Ignored for an ended activity, and below iOS 16.2
    // (with a system log line), as the phone has no such call there. `done` runs
    // once the change is written (or at once when there is none).
    void update(ActivityRecord& record, StoredContent content, std::function<void()> done);
    // Keeps `finalState` (checked) as the content when given; ignored when ended.
    // `done` as for update().
    void end(ActivityRecord& record, std::optional<std::string> finalState, const ActivityUIDismissalPolicy& policy,
             std::function<void()> done);

    // The platform's side, as the control channel drives it. Each waits for the
    // write of its change and answers its error when the change is in effect
    // but could not be kept.
    // A new push token for a current activity requested with push type token.
    foundation::Status issuePushToken(std::string_view id, foundation::Bytes token);
    // A content state arriving in serialised form: decoded by the type's rules,
    // it becomes the activity's state (stale date and relevance score stay); one
    // that does not decode is logged and ignored. Errors for an unknown activity
    // or a type not used in this launch.
    foundation::Status receivePush(std::string_view id, std::string_view serialisedState);
    // The current activities, for the device log: id, type, contentState (the
    // parsed JSON), staleDate (ISO 8601), relevanceScore, pushToken (hex or null).
    foundation::Array describeActivities() const;

    const device::Device& device() const { return *device_; }

private:
    explicit ActivityCenter(std::shared_ptr<const device::Device> device);

    // Each with mutex_ held.
    std::shared_ptr<ActivityRecord> findCurrent(std::string_view id) const;
    std::string newIdentifier();
    foundation::Bytes newPushToken();
    // Ends the record's token streams and takes it out of the current activities.
    void retire(ActivityRecord& record);

    // Change number `change` has been made: `done` (may be empty) gets the
    // outcome of the first write that holds it, on the store queue.
    void commit(std::uint64_t change, PendingWrites::Completion done);
    // Commits and waits for the write; its error when the change could not be kept.
    foundation::Status commitAndWait(std::uint64_t change);
    // Store queue: writes snapshots until no change waits.
    void writePending();
    // Store queue: the outcome of a request's write.
    void finishRequest(const std::shared_ptr<ActivityRecord>& record, const foundation::Status& saved,
                       const RequestCompletion& completion);

    const std::shared_ptr<const device::Device> device_;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ActivityRecord>> current_; // request order
    std::map<std::string, ContentStateRules, std::less<>> rules_;
    std::mt19937_64 random_;
    std::uint64_t changes_ = 0; // the number of the latest change

    const dispatch::Queue storeQueue_;
    ActivityStore store_; // store queue only, once made
    PendingWrites pending_;
};

} // namespace activitykit
