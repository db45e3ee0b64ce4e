#pragma once
// A Live Activity of an attributes type, as the system's code sees it.
//
//   ActivityContent<State> content{State{...}, staleDate, 0.0};
//   Activity<Attributes>::request(attributes, content, PushType::token, [](auto activity) {
//       if (!activity) ... activity.error().localizedDescription() ...
//   });
//   co_await activity->update(newContent);
//   co_await activity->end(std::nullopt, ActivityUIDismissalPolicy::immediate());
//
// Content states are kept serialised by their own encode and decoded by their
// own decode each time they are read (ActivityCenter). Using Activity<A> at all
// registers A's content-state rules with the device's center, so that states
// arriving from outside and states kept from an earlier launch are decoded by
// them; activities of A from an earlier launch appear once A is used.
//
// An Activity is a handle on one activity: it stays valid after the activity
// ends, and then reads back the content it ended with. request() hands its
// completion the activity once the platform has stored it (together with the
// changes that came at the same time), or an error: a request error
// (kActivityErrorDomain) when the system is older than iOS 16.2, the user
// turned Live Activities off, the profile names a request error or the activity
// could not be stored (PersistenceFailure); an encoding error when the
// attributes or the state cannot be encoded. A refusal reaches the completion
// before request() returns; a stored activity, on ActivityKit's store queue.
//
// Threading: every member may be called from any thread at once; update() and
// end() are awaited from any coroutine, and have returned once the platform
// has stored the change. Pass them named values or prvalues: g++ 12 destroys a
// temporary nested in a co_await expression twice, so
// `co_await a->end(State{...}, policy)` (a State temporary converted to the
// optional) must be written with a named optional instead.

#include "platform/activitykit/activity_center.h"
#include "platform/activitykit/activity_content.h"
#include "platform/dispatch/async_stream.h"
#include "platform/foundation/coding.h"
#include "platform/foundation/error.h"
#include "platform/foundation/system_log.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace activitykit {

template <ActivityAttributes Attributes>
class Activity {
public:
    using ContentState = typename Attributes::ContentState;
    using RequestCompletion = std::function<void(foundation::Result<std::shared_ptr<Activity>>)>;

    // The completion runs once; it must not wait for another change to be stored.
    static void request(const Attributes& attributes, const ActivityContent<ContentState>& content,
                        std::optional<PushType> pushType, RequestCompletion completion);
    // The current activities of this attributes type, in the order they were requested.
    static std::vector<std::shared_ptr<Activity>> activities();

    // A UUID text, the same on every read.
    const std::string& id() const { return handle_.id; }
    std::optional<foundation::Bytes> pushToken() const { return center_->pushToken(*handle_.record); }
    // The current token first (if there is one), then every token issued after
    // the call; finishes when the activity ends, and ends with its task.
    dispatch::AsyncStream<foundation::Bytes> pushTokenUpdates() const
    {
        return center_->pushTokenUpdates(*handle_.record);
    }
    ActivityContent<ContentState> content() const;
    ContentState contentState() const { return content().state; }

    // Ignored once the activity has ended.
    asio::awaitable<void> update(ActivityContent<ContentState> content) const;
    // With a state: the content the activity ends with. Every dismissal policy
    // removes the activity from activities() at once.
    asio::awaitable<void> end(std::optional<ContentState> state, ActivityUIDismissalPolicy dismissalPolicy) const;

private:
    Activity(std::shared_ptr<ActivityCenter> center, ActivityHandle handle)
        : center_(std::move(center)), handle_(std::move(handle))
    {
    }

    static const std::string& typeName()
    {
        static const std::string name = attributesTypeName(typeid(Attributes));
        return name;
    }

    // The device's center, with this type's rules registered.
    static std::shared_ptr<ActivityCenter> center()
    {
        std::shared_ptr<ActivityCenter> center = ActivityCenter::current();
        center->registerType(typeName(), [](std::string_view serialised) -> foundation::Status {
            foundation::Result<ContentState> decoded = foundation::JSONDecoder().decode<ContentState>(serialised);
            if (!decoded)
                return decoded.error();
            return foundation::Done{};
        });
        return center;
    }

    // Hands `change` a callback for the center and returns once it has been called.
    template <class Change>
    static asio::awaitable<void> untilStored(Change change)
    {
        auto [stored, continuation] = dispatch::AsyncStream<bool>::makeStream();
        change([continuation] { continuation.finish(); });
        co_await stored.next();
    }

    // The state's serialised form, checked to decode by the same type's rules.
    static foundation::Result<std::string> serialise(const ContentState& state)
    {
        foundation::Result<std::string> json = foundation::JSONEncoder().encode(state);
        if (!json)
            return json;
        if (foundation::Result<ContentState> back = foundation::JSONDecoder().decode<ContentState>(json.value()); !back)
            return back.error();
        return json;
    }

    std::shared_ptr<ActivityCenter> center_;
    ActivityHandle handle_;
};

template <ActivityAttributes Attributes>
void Activity<Attributes>::request(const Attributes& attributes, const ActivityContent<ContentState>& content,
                                   std::optional<PushType> pushType, RequestCompletion completion)
{
    std::shared_ptr<ActivityCenter> center = Activity::center();
    foundation::Result<std::string> encodedAttributes = foundation::JSONEncoder().encode(attributes);
    if (!encodedAttributes)
        return completion(center->requestFailed(typeName(), encodedAttributes.error()));
    foundation::Result<std::string> state = serialise(content.state);
    if (!state)
        return completion(center->requestFailed(typeName(), state.error()));
    center->request(typeName(), std::move(encodedAttributes).value(),
                    StoredContent{std::move(state).value(), content.staleDate, content.relevanceScore},
                    pushType == PushType::token,
                    [center, completion = std::move(completion)](foundation::Result<ActivityHandle> handle) {
                        if (!handle)
                            return completion(handle.error());
                        completion(std::shared_ptr<Activity>(new Activity(center, std::move(handle).value())));
                    });
}

template <ActivityAttributes Attributes>
std::vector<std::shared_ptr<Activity<Attributes>>> Activity<Attributes>::activities()
{
    std::shared_ptr<ActivityCenter> center = Activity::center();
    std::vector<std::shared_ptr<Activity>> list;
    for (ActivityHandle& handle : center->activities(typeName()))
        list.push_back(std::shared_ptr<Activity>(new Activity(center, std::move(handle))));
    return list;
}

template <ActivityAttributes Attributes>
ActivityContent<typename Attributes::ContentState> Activity<Attributes>::content() const
{
    StoredContent stored = center_->content(*handle_.record);
    foundation::Result<ContentState> state = foundation::JSONDecoder().decode<ContentState>(stored.state);
    // Every kept form was checked by these rules before it was kept.
    if (!state)
        throw std::logic_error("ActivityKit: the kept content state of activity " + id() +
                               " does not decode: " + state.error().localizedDescription());
    return ActivityContent<ContentState>{std::move(state).value(), stored.staleDate, stored.relevanceScore};
}

template <ActivityAttributes Attributes>
asio::awaitable<void> Activity<Attributes>::update(ActivityContent<ContentState> content) const
{
    foundation::Result<std::string> state = serialise(content.state);
    if (!state) {
        foundation::systemLog("ActivityKit: activity " + id() + " is unchanged: its new content state cannot be "
                              "encoded (" + state.error().localizedDescription() + ")");
        co_return;
    }
    StoredContent stored{std::move(state).value(), content.staleDate, content.relevanceScore};
    // Named: see the threading note on temporaries in a co_await expression.
    const auto change = [&](std::function<void()> done) {
        center_->update(*handle_.record, std::move(stored), std::move(done));
    };
    co_await untilStored(change);
}

template <ActivityAttributes Attributes>
asio::awaitable<void> Activity<Attributes>::end(std::optional<ContentState> state,
                                                ActivityUIDismissalPolicy dismissalPolicy) const
{
    std::optional<std::string> finalState;
    if (state) {
        foundation::Result<std::string> encoded = serialise(*state);
        if (encoded)
            finalState = std::move(encoded).value();
        else
            foundation::systemLog("ActivityKit: activity " + id() + " ends with the content it had: its final "
                                  "content state cannot be encoded (" + encoded.error().localizedDescription() + ")");
    }
    const auto change = [&](std::function<void()> done) {
        center_->end(*handle_.record, std::move(finalState), dismissalPolicy, std::move(done));
    };
    co_await untilStored(change);
}

} // namespace activitykit
