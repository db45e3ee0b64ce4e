#pragma once
// The file that keeps the device's activities across launches:
// <data directory>/ActivityKit/activities.json, a JSON object
//   {"version": 1, "activities": [{"id", "type", "attributes", "contentState",
//    "staleDate", "relevanceScore", "pushType", "pushToken"}, ...]}
// in request order. "attributes" and "contentState" hold the serialised JSON
// text exactly as kept; "staleDate" is seconds since 1970 or null; "pushType"
// is "token" or null; "pushToken" is lowercase hexadecimal or null.
//
// save() replaces the file atomically (temporary file in the same directory,
// fsync, rename, fsync of the directory): a crash leaves the old or the new
// file. load() answers nothing for a missing file; a file that cannot be read
// or does not hold the form above is moved aside to <file>.corrupt-<UTC time>
// with a warning on the system log naming both paths, and the store starts
// empty. An entry that is not an activity of that form (a member missing or of
// the wrong kind, a stale date or relevance score that is not a finite number,
// an id listed earlier...) is dropped with a system log line naming its index,
// its id when it has one, and why; the others are kept, the file is moved aside
// whole and they are written back as the new file. A file that cannot be moved
// aside is never overwritten: save() refuses.
//
// Threading: one owner at a time; the owner serialises calls.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace activitykit {

// The serialised content of an activity.
struct StoredContent {
    // JSON text, as the content-state type encoded it (or as a push delivered it).
    std::string state;
    std::optional<foundation::Date> staleDate;
    double relevanceScore = 0;
};

struct StoredActivity {
    std::string id;
    // The attributes type's name, whose rules decode `content.state`.
    std::string type;
    std::string attributes;
    StoredContent content;
    // Requested with push type token.
    bool pushUpdates = false;
    std::optional<foundation::Bytes> pushToken;
};

class ActivityStore {
public:
    explicit ActivityStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }

    std::vector<StoredActivity> load();
    foundation::Status save(const std::vector<StoredActivity>& activities);

private:
    // Moves the file aside with a log line saying why and what is `kept`; false
    // when it cannot be moved, and the file is never overwritten then.
    bool moveAside(const std::string& reason, const std::string& kept);

    std::filesystem::path file_;
    // A file that could neither be read nor moved aside; never overwritten.
    bool blocked_ = false;
};

} // namespace activitykit
