/*
 * Keeps the device's Live Activities as a list of current records in memory, guarded by one mutex
 * and mirrored to a JSON file that a serial store queue writes. Every change bumps a counter under
 * the lock; commit() then hands that number and a completion to pending_. writePending() saves a
 * snapshot and runs the completions of the changes it covers. Requests, updates, ends, pushed
 * states and push tokens all follow this path, and an activity leaves the list through retire(),
 * which also finishes its token streams. Each attributes type's decoding rules are registered once
 * and decide which kept and pushed states are accepted.
 */
#include "platform/activitykit/activity_center.h"

#include "platform/activitykit/control_commands.h"
#include "platform/activitykit/hex.h"
#include "platform/foundation/iso8601.h"
#include "platform/foundation/json.h"
#include "platform/foundation/operating_system_version.h"
#include "platform/foundation/system_log.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

namespace activitykit {

// Shared between the center's list and every handle on the activity, so a handle outlives the
// record's removal from current_.
struct ActivityRecord {
    // id and type never change; the rest is guarded by the center's mutex.
    StoredActivity stored;
    // Set only by retire(); once it is true, update and end just call done, and pushTokenUpdates
    // gives a finished stream.
    bool ended = false;
    // Open streams from pushTokenUpdates(); each new token is yielded to all of them, and retire()
    // finishes them.
    std::vector<dispatch::AsyncStream<foundation::Bytes>::Continuation> tokenListeners;
};

namespace {

using foundation::Dictionary;
using foundation::Value;

// Random push tokens are this many bytes long, filled in whole 64-bit words.
constexpr std::size_t kPushTokenSize = 32;

foundation::Error activityError(ActivityErrorCode code, std::string description)
{
    return foundation::Error::withDescription(kActivityErrorDomain, static_cast<std::int64_t>(code),
                                              std::move(description));
}

// Serialised JSON as a value for the device log. Text that is not JSON, or that
// holds what the log cannot write back (a number beyond a double), stays text.
Value jsonValue(const std::string& text)
{
    // A parse that succeeds but cannot be written back as JSON also falls back to text, so the log
    // never holds a value it cannot write.
    foundation::Result<Value> parsed = foundation::parseJson(text);
    if (!parsed || !foundation::toJson(parsed.value()))
        return Value(text);
    return std::move(parsed).value();
}

Value dateValue(const std::optional<foundation::Date>& date)
{
    if (!date)
        return Value();
    foundation::ISO8601DateFormatter formatter;
    formatter.formatOptions = foundation::ISO8601DateFormatter::Options::withInternetDateTime |
                              foundation::ISO8601DateFormatter::Options::withFractionalSeconds;
    std::string text = formatter.stringFromDate(*date);
    // When the formatter gives an empty text for a date, the date is logged as seconds since 1970
    // instead.
    return text.empty() ? Value(date->secondsSince1970) : Value(std::move(text));
}

Value tokenValue(const std::optional<foundation::Bytes>& token)
{
    // Tokens are logged as hex text; no token gives a null value.
    return token ? Value(hexEncode(*token)) : Value();
}

Dictionary contentFields(const std::string& id, const StoredContent& content)
{
    return Dictionary{
        {"id", id},
        {"contentState", jsonValue(content.state)},
        {"staleDate", dateValue(content.staleDate)},
        {"relevanceScore", content.relevanceScore},
    };
}

Value policyValue(const ActivityUIDismissalPolicy& policy)
{
    // Each dismissal kind is logged as a text, except After, which logs its date in the same form
    // as stale dates.
    switch (policy.kind()) {
    case ActivityUIDismissalPolicy::Kind::Default:
        return "default";
    case ActivityUIDismissalPolicy::Kind::Immediate:
        return "immediate";
    case ActivityUIDismissalPolicy::Kind::After:
        return Dictionary{{"after", dateValue(policy.date())}};
    }
    // Reached only if kind() yields a value outside the three cases.
    return Value();
}

// Why the content cannot be kept (a number JSON cannot hold); empty when it can.
std::string invalidContent(const StoredContent& content)
{
    // Checked before any content is kept. For example, a relevance score of NaN or infinity, or a
    // stale date at infinite seconds, is refused.
    if (!std::isfinite(content.relevanceScore))
        return "the relevance score must be a finite number";
    if (content.staleDate && !std::isfinite(content.staleDate->secondsSince1970))
        return "the stale date must be a finite time";
    return {};
}

// The host's control channel offers the platform's Live Activity commands in
// every program that uses ActivityKit, which always links this file.
[[maybe_unused]] const bool controlCommandsRegistered = [] {
    // Runs once when this file's statics are initialised; the flag exists only to make the call.
    registerControlCommands(device::ControlChannel::shared());
    return true;
}();

bool systemSupportsContentCalls(const device::Device& device)
{
    std::optional<foundation::OperatingSystemVersion> version =
        foundation::OperatingSystemVersion::parse(device.profile().text("systemVersion"));
    // A systemVersion of 16.1 fails and 16.2 passes; a version text that does not parse also
    // fails, which refuses content calls.
    return version && *version >= foundation::OperatingSystemVersion{16, 2, 0};
}

} // namespace

std::string attributesTypeName(const std::type_info& type)
{
    int status = 0;
    // The unique_ptr frees the buffer that __cxa_demangle allocates. When demangling fails, the
    // raw name from type_info is used, so every type still gets a key.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

std::shared_ptr<ActivityCenter> ActivityCenter::current()
{
    struct Slot {
        std::mutex mutex;
        std::shared_ptr<ActivityCenter> center;
    };
    // Never destroyed: pool tasks may still reach for it while the process exits.
    static Slot* const slot = new Slot;
    std::shared_ptr<const device::Device> device = device::Device::current();
    std::lock_guard lock(slot->mutex);
    // A new center replaces the cached one whenever Device::current() returns a different device,
    // so the new device's file is loaded; the old center lives on while handles still hold it.
    if (!slot->center || slot->center->device_ != device)
        slot->center = std::shared_ptr<ActivityCenter>(new ActivityCenter(std::move(device)));
    return slot->center;
}

ActivityCenter::ActivityCenter(std::shared_ptr<const device::Device> device)
    : device_(std::move(device)), random_(std::random_device{}()),
      storeQueue_(dispatch::Queue::serial("activitykit.store")),
      store_(device_->dataDirectory() / "ActivityKit" / "activities.json")
{
    // Activities kept by an earlier launch become current records at once, before any type's rules
    // have checked them; registerType later drops those whose state no longer decodes.
    for (StoredActivity& stored : store_.load()) {
        auto record = std::make_shared<ActivityRecord>();
        record->stored = std::move(stored);
        current_.push_back(std::move(record));
    }
}

void ActivityCenter::registerType(const std::string& type, ContentStateRules rules)
{
    std::uint64_t change = 0;
    {
        std::lock_guard lock(mutex_);
        // Only the first registration of a type checks the kept records; later calls for the same
        // type, made by every Activity<A>::center(), return here.
        auto [entry, added] = rules_.try_emplace(type, std::move(rules));
        if (!added)
            return;
        std::vector<std::shared_ptr<ActivityRecord>> undecodable;
        for (const auto& record : current_) {
            if (record->stored.type != type)
                continue;
            foundation::Status decoded = entry->second(record->stored.content.state);
            if (decoded)
                continue;
            const std::string description = decoded.error().localizedDescription();
            // The whole record is written to the system log so that the dropped state is not lost;
            // if it cannot be serialised, the raw state is written instead.
            foundation::Result<std::string> whole = foundation::toJson(Value(Dictionary{
                {"id", record->stored.id},
                {"attributes", record->stored.attributes},
                {"contentState", record->stored.content.state},
            }));
            foundation::systemLog("ActivityKit: dropped activity " + record->stored.id + " of " + type +
                                  ", whose kept content state no longer decodes (" + description +
                                  "); it was " + (whole ? whole.value() : record->stored.content.state));
            device_->log().record("activity.discarded",
                                  {{"id", record->stored.id}, {"type", type}, {"description", description}});
            // Collected first and retired after the loop, because retire() erases from current_
            // while the loop walks it.
            undecodable.push_back(record);
        }
        if (undecodable.empty())
            return;
        for (const auto& record : undecodable)
            retire(*record);
        change = ++changes_;
    }
    // Called with the lock released, like every other commit; with no completion, nothing waits
    // for the file.
    commit(change, {});
}

void ActivityCenter::request(const std::string& type, std::string attributes, StoredContent content,
                             bool pushUpdates, RequestCompletion completion)
{
    const device::Profile& profile = device_->profile();
    auto refuse = [&](ActivityErrorCode code, std::string description) {
        completion(requestFailed(type, activityError(code, std::move(description))));
    };
    // The checks run in a fixed order, so an old system reports Unsupported even when Live
    // Activities are also off.
    if (!systemSupportsContentCalls(*device_))
        return refuse(ActivityErrorCode::Unsupported, "Requesting an activity with its content needs iOS 16.2 or later.");
    if (!profile.boolean("liveActivitiesEnabled"))
        return refuse(ActivityErrorCode::Denied, "The user has turned off Live Activities for this app.");
    // A non-empty activityRequestError in the profile refuses every request, with that text as the
    // description.
    if (const std::string& refusal = profile.text("activityRequestError"); !refusal.empty())
        return refuse(ActivityErrorCode::Refused, refusal);
    if (std::string problem = invalidContent(content); !problem.empty())
        return refuse(ActivityErrorCode::InvalidContent, std::move(problem));

    auto record = std::make_shared<ActivityRecord>();
    std::uint64_t change = 0;
    {
        std::lock_guard lock(mutex_);
        record->stored = StoredActivity{newIdentifier(), type, std::move(attributes), std::move(content), pushUpdates,
                                        std::nullopt};
        // A token is issued on request only when the profile says so; otherwise it arrives later
        // through issuePushToken.
        if (pushUpdates && profile.boolean("pushTokenOnRequest"))
            record->stored.pushToken = newPushToken();
        // Added to current_ before the write so that the snapshot includes it; a reader may see it
        // before the completion runs.
        current_.push_back(record);
        change = ++changes_;
    }
    // shared_from_this keeps the center alive until the write finishes; the completion then runs
    // on the store queue.
    commit(change, [self = shared_from_this(), record,
                    completion = std::move(completion)](const foundation::Status& saved) {
        self->finishRequest(record, saved, completion);
    });
}

void ActivityCenter::finishRequest(const std::shared_ptr<ActivityRecord>& record, const foundation::Status& saved,
                                   const RequestCompletion& completion)
{
    if (!saved) {
        // The first write that held it failed, so the file never had it.
        {
            std::lock_guard lock(mutex_);
            // Retired rather than just erased, so the record is also marked ended and any stream
            // on it is finished.
            retire(*record);
        }
        completion(requestFailed(record->stored.type,
                                 activityError(ActivityErrorCode::PersistenceFailure,
                                               "The activity could not be kept: " +
                                                   saved.error().localizedDescription())));
        return;
    }
    Dictionary fields;
    {
        // The fields are copied under the lock, because a concurrent push or update found by id
        // could change the content.
        std::lock_guard lock(mutex_);
        fields = contentFields(record->stored.id, record->stored.content);
        fields.set("type", record->stored.type);
        fields.set("attributes", jsonValue(record->stored.attributes));
        fields.set("pushType", record->stored.pushUpdates ? Value("token") : Value());
        fields.set("pushToken", tokenValue(record->stored.pushToken));
    }
    device_->log().record("activity.request", fields);
    // The handle carries the record itself, so later calls through it skip looking up the id.
    completion(ActivityHandle{record->stored.id, record});
}

foundation::Error ActivityCenter::requestFailed(const std::string& type, foundation::Error error)
{
    // Every refusal and encoding failure is logged under its type before it goes back to the
    // caller.
    device_->log().record("activity.requestFailed", {{"type", type}, {"description", error.localizedDescription()}});
    return error;
}

std::vector<ActivityHandle> ActivityCenter::activities(const std::string& type) const
{
    std::lock_guard lock(mutex_);
    std::vector<ActivityHandle> handles;
    for (const auto& record : current_) {
        // Filtered from current_ in insertion order, which is the order in which activities were
        // loaded or requested.
        if (record->stored.type == type)
            handles.push_back(ActivityHandle{record->stored.id, record});
    }
    return handles;
}

StoredContent ActivityCenter::content(const ActivityRecord& record) const
{
    std::lock_guard lock(mutex_);
    return record.stored.content;
}

std::optional<foundation::Bytes> ActivityCenter::pushToken(const ActivityRecord& record) const
{
    std::lock_guard lock(mutex_);
    return record.stored.pushToken;
}

dispatch::AsyncStream<foundation::Bytes> ActivityCenter::pushTokenUpdates(ActivityRecord& record)
{
    auto [stream, continuation] = dispatch::AsyncStream<foundation::Bytes>::makeStream();
    std::lock_guard lock(mutex_);
    if (record.ended) {
        continuation.finish();
        return stream;
    }
    // The current token is yielded and the listener stored under the same lock that issuePushToken
    // takes, so no token issued in between is lost or doubled.
    if (record.stored.pushToken)
        continuation.yield(*record.stored.pushToken);
    record.tokenListeners.push_back(std::move(continuation));
    return stream;
}

void ActivityCenter::update(ActivityRecord& record, StoredContent content, std::function<void()> done)
{
    // Refusals here still call done, so an awaiting update() returns without any change being
    // kept.
    if (!systemSupportsContentCalls(*device_)) {
        foundation::systemLog("ActivityKit: updating an activity with its content needs iOS 16.2 or later; "
                              "activity " + record.stored.id + " is unchanged");
        return done();
    }
    if (std::string problem = invalidContent(content); !problem.empty()) {
        foundation::systemLog("ActivityKit: activity " + record.stored.id + " is unchanged: " + problem);
        return done();
    }
    std::uint64_t change = 0;
    {
        std::unique_lock lock(mutex_);
        if (record.ended) {
            // Unlocked before done() runs, so whatever done resumes runs without the mutex held.
            lock.unlock();
            return done();
        }
        record.stored.content = std::move(content);
        Dictionary fields = contentFields(record.stored.id, record.stored.content);
        fields.set("source", "app");
        device_->log().record("activity.update", fields);
        change = ++changes_;
    }
    // Only the id, not the record, is captured for the completion; a failed write is only logged,
    // because the change in memory stands.
    commit(change, [id = record.stored.id, done = std::move(done)](const foundation::Status& saved) {
        if (!saved)
            foundation::systemLog("ActivityKit: activity " + id + " is updated, but the change could not be kept: " +
                                  saved.error().localizedDescription());
        done();
    });
}

void ActivityCenter::end(ActivityRecord& record, std::optional<std::string> finalState,
                         const ActivityUIDismissalPolicy& policy, std::function<void()> done)
{
    std::uint64_t change = 0;
    {
        std::unique_lock lock(mutex_);
        if (record.ended) {
            lock.unlock();
            return done();
        }
        // A final state that failed to encode arrives as nullopt, so the activity ends with its
        // last content.
        if (finalState)
            record.stored.content.state = std::move(*finalState);
        // Retired before logging, so the next snapshot no longer holds the record, while the
        // logged content is the final one.
        retire(record);
        Dictionary fields = contentFields(record.stored.id, record.stored.content);
        fields.set("dismissalPolicy", policyValue(policy));
        device_->log().record("activity.end", fields);
        change = ++changes_;
    }
    commit(change, [id = record.stored.id, done = std::move(done)](const foundation::Status& saved) {
        if (!saved)
            foundation::systemLog("ActivityKit: activity " + id + " has ended, but the end could not be kept: " +
                                  saved.error().localizedDescription());
        done();
    });
}

foundation::Status ActivityCenter::issuePushToken(std::string_view id, foundation::Bytes token)
{
    std::uint64_t change = 0;
    {
        std::lock_guard lock(mutex_);
        std::shared_ptr<ActivityRecord> record = findCurrent(id);
        if (!record)
            return activityError(ActivityErrorCode::UnknownActivity, "no current activity has the id " +
                                                                         std::string(id));
        if (!record->stored.pushUpdates)
            return activityError(ActivityErrorCode::NoPushUpdates,
                                 "activity " + record->stored.id + " was not requested with push type token");
        // The new token replaces any earlier one and reaches every open stream before the write.
        record->stored.pushToken = token;
        for (const auto& listener : record->tokenListeners)
            listener.yield(token);
        device_->log().record("activity.pushToken", {{"id", record->stored.id}, {"token", hexEncode(token)}});
        change = ++changes_;
    }
    // Blocks the calling thread until the store queue has written this change, so the caller
    // learns whether it was kept.
    return commitAndWait(change);
}

foundation::Status ActivityCenter::receivePush(std::string_view id, std::string_view serialisedState)
{
    ContentStateRules rules;
    {
        std::lock_guard lock(mutex_);
        std::shared_ptr<ActivityRecord> record = findCurrent(id);
        if (!record)
            return activityError(ActivityErrorCode::UnknownActivity, "no current activity has the id " +
                                                                         std::string(id));
        auto found = rules_.find(record->stored.type);
        // A type is known only once Activity<A> has been used in this run, because registerType is
        // what fills rules_.
        if (found == rules_.end())
            return activityError(ActivityErrorCode::UnknownType,
                                 "activity " + record->stored.id + " is of " + record->stored.type +
                                     ", which the app has not used since it started, so its content cannot be "
                                     "decoded yet");
        rules = found->second;
    }
    // The type's own code: run outside the lock.
    if (foundation::Status decoded = rules(serialisedState); !decoded) {
        const std::string description = decoded.error().localizedDescription();
        foundation::systemLog("ActivityKit: ignored a pushed content state for activity " + std::string(id) +
                              ": " + description);
        device_->log().record("activity.pushRejected", {{"id", std::string(id)},
                                                        {"contentState", std::string(serialisedState)},
                                                        {"description", description}});
        // A rejected push is logged and reported as done rather than as an error; the activity
        // keeps its content.
        return foundation::Done{};
    }
    std::uint64_t change = 0;
    {
        std::lock_guard lock(mutex_);
        // It may have ended meanwhile; then the push arrived too late.
        std::shared_ptr<ActivityRecord> record = findCurrent(id);
        if (!record)
            return activityError(ActivityErrorCode::UnknownActivity, "activity " + std::string(id) +
                                                                         " ended before its push arrived");
        // The pushed text is kept as given, not re-encoded, since the rules have accepted it.
        record->stored.content.state = std::string(serialisedState);
        Dictionary fields = contentFields(record->stored.id, record->stored.content);
        fields.set("source", "push");
        device_->log().record("activity.update", fields);
        change = ++changes_;
    }
    return commitAndWait(change);
}

foundation::Array ActivityCenter::describeActivities() const
{
    std::lock_guard lock(mutex_);
    foundation::Array list;
    for (const auto& record : current_) {
        // Lists every current activity of any type, with the same fields as the log plus its type
        // and token.
        Dictionary entry = contentFields(record->stored.id, record->stored.content);
        entry.set("type", record->stored.type);
        entry.set("pushToken", tokenValue(record->stored.pushToken));
        list.push_back(std::move(entry));
    }
    return list;
}

// A linear search by id; the caller must hold the mutex.
std::shared_ptr<ActivityRecord> ActivityCenter::findCurrent(std::string_view id) const
{
    auto found = std::find_if(current_.begin(), current_.end(),
                              [&](const std::shared_ptr<ActivityRecord>& record) { return record->stored.id == id; });
    return found == current_.end() ? nullptr : *found;
}

std::string ActivityCenter::newIdentifier()
{
    // A version 4 UUID in the platform's upper-case text form.
    std::uint8_t bytes[16];
    // Two 64-bit draws fill the sixteen bytes, low byte first.
    for (std::size_t i = 0; i < sizeof bytes; i += 8) {
        const std::uint64_t word = random_();
        for (std::size_t j = 0; j < 8; ++j)
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    // Sets the version nibble to 4 and the top variant bits to binary 10, as a version 4 UUID
    // requires.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

foundation::Bytes ActivityCenter::newPushToken()
{
    foundation::Bytes token;
    // Draws whole words until there are at least 32 bytes; since 32 is a multiple of 8, the token
    // is exactly 32 bytes long.
    while (token.data.size() < kPushTokenSize) {
        const std::uint64_t word = random_();
        for (std::size_t j = 0; j < 8; ++j)
            token.data.push_back(static_cast<std::uint8_t>(word >> (8 * j)));
    }
    return token;
}

void ActivityCenter::retire(ActivityRecord& record)
{
    // The caller holds the mutex. Handles still hold the record after it is erased from current_,
    // so ended is what tells them it is over.
    record.ended = true;
    for (const auto& listener : record.tokenListeners)
        listener.finish();
    record.tokenListeners.clear();
    std::erase_if(current_, [&](const std::shared_ptr<ActivityRecord>& kept) { return kept.get() == &record; });
}

void ActivityCenter::commit(std::uint64_t change, PendingWrites::Completion done)
{
    // The queued writer holds the center until every waiting change is written.
    if (pending_.add(change, std::move(done)))
        storeQueue_.async([self = shared_from_this()] { self->writePending(); });
}

foundation::Status ActivityCenter::commitAndWait(std::uint64_t change)
{
    // The promise is shared so that the completion, run on the store queue, can fulfil it while
    // this thread waits in get().
    auto written = std::make_shared<std::promise<foundation::Status>>();
    std::future<foundation::Status> outcome = written->get_future();
    commit(change, [written](const foundation::Status& saved) { written->set_value(saved); });
    return outcome.get();
}

void ActivityCenter::writePending()
{
    // Each pass saves the whole current list, not just the changes, so one write covers every
    // change made so far.
    do {
        std::vector<StoredActivity> activities;
        std::uint64_t written = 0;
        {
            std::lock_guard lock(mutex_);
            activities.reserve(current_.size());
            for (const auto& record : current_)
                activities.push_back(record->stored);
            // The counter is read together with the snapshot, so every change numbered up to it is
            // already in activities.
            written = changes_;
        }
        foundation::Status saved = store_.save(activities);
        // A failed save is logged here and also handed to each completion, which decides what the
        // failure means.
        if (!saved)
            foundation::systemLog("ActivityKit: cannot keep the activities in " + store_.file().string() + ": " +
                                  saved.error().localizedDescription());
        // Completions run outside the mutex; a completion may be empty, as for registerType's
        // commit.
        for (const PendingWrites::Completion& done : pending_.take(written)) {
            if (done)
                done(saved);
        }
    } while (pending_.goOn());
}

} // namespace activitykit
