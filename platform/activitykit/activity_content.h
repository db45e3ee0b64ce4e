#pragma once
// The values that pass with an activity: its content, how it leaves the lock
// screen when it ends, how it receives remote updates, and what an attributes
// type must offer.
//
// Threading: plain values.

#include "platform/foundation/coding.h"
#include "platform/foundation/value.h"

#include <optional>

namespace activitykit {

// An attributes type names its content state; both code themselves with JSON.
template <class A>
concept ActivityAttributes =
    foundation::Codable<A> && requires { typename A::ContentState; } && foundation::Codable<typename A::ContentState>;

template <class State>
struct ActivityContent {
    State state;
    // When the content goes out of date; none: never by time.
    std::optional<foundation::Date> staleDate;
    // Which of the app's activities the system shows first, higher first.
    double relevanceScore = 0;
};

// How an ended activity leaves the lock screen. This device has no lock screen:
// every policy ends the activity at once and the device log names the policy.
class ActivityUIDismissalPolicy {
public:
    enum class Kind { Default, Immediate, After };

    // The platform's "default" (a keyword here): the system removes it later.
    static ActivityUIDismissalPolicy defaultPolicy() { return ActivityUIDismissalPolicy(Kind::Default, {}); }
    static ActivityUIDismissalPolicy immediate() { return ActivityUIDismissalPolicy(Kind::Immediate, {}); }
    static ActivityUIDismissalPolicy after(foundation::Date date) { return ActivityUIDismissalPolicy(Kind::After, date); }

    Kind kind() const { return kind_; }
    // The date of after(); none for the others.
    const std::optional<foundation::Date>& date() const { return date_; }

private:
    ActivityUIDismissalPolicy(Kind kind, std::optional<foundation::Date> date)
        : kind_(kind), date_(date)
    {
    }

    Kind kind_;
    std::optional<foundation::Date> date_;
};

// token: the platform issues push tokens for the activity, through which a
// server updates it.
enum class PushType { token };

} // namespace activitykit
