/*
 * Keeps the device's activities in one JSON file, a version 1 object holding an "activities" list.
 * save() encodes every activity and writes the file whole, and load() decodes it entry by entry. A
 * file that cannot be read, is not JSON or is not a version 1 list is moved aside and loads as no
 * activities. Entries that fail decoding or repeat an earlier id are logged and dropped; the file
 * then goes aside and the entries kept are written back. When moving aside fails, blocked_ makes
 * save() refuse until a later moveAside succeeds.
 */
#include "platform/activitykit/activity_store.h"

#include "platform/activitykit/hex.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_reader.h"
#include "platform/foundation/json.h"
#include "platform/foundation/system_log.h"

#include <cerrno>
#include <cmath>
#include <set>
#include <utility>

namespace activitykit {
namespace {

using foundation::Dictionary;
using foundation::Value;

// load() accepts only this version, and save() writes it.
constexpr std::int64_t kVersion = 1;

// Absent options are written as JSON null, not left out, and decodeActivity reads null as unset;
// the token is kept as hex text and the stale date as seconds since 1970.
Value encodeActivity(const StoredActivity& activity)
{
    Dictionary entry{
        {"id", activity.id},
        {"type", activity.type},
        {"attributes", activity.attributes},
        {"contentState", activity.content.state},
        {"staleDate", activity.content.staleDate ? Value(activity.content.staleDate->secondsSince1970) : Value()},
        {"relevanceScore", activity.content.relevanceScore},
        {"pushType", activity.pushUpdates ? Value("token") : Value()},
        {"pushToken", activity.pushToken ? Value(hexEncode(*activity.pushToken)) : Value()},
    };
    return entry;
}

// Why the entry is not an activity of the file's form; empty when it is.
std::string decodeActivity(const Value& item, StoredActivity& activity)
{
    const Dictionary* entry = item.asDictionary();
    if (!entry)
        return "it is not an object";
    // False for a missing key or a value that is not text, and then `out` is left as it was.
    auto text = [&](const char* key, std::string& out) {
        const Value* value = entry->find(key);
        if (!value || !value->asString())
            return false;
        out = *value->asString();
        return true;
    };
    // An empty id counts as no id.
    if (!text("id", activity.id) || activity.id.empty())
        return "it has no id";
    if (!text("type", activity.type) || !text("attributes", activity.attributes) ||
        !text("contentState", activity.content.state))
        return "type, attributes and contentState must be text";
    const Value* staleDate = entry->find("staleDate");
    // A missing key and null both mean no stale date; any other value must be a finite number, so
    // NaN or infinity rejects the entry.
    if (staleDate && !staleDate->isNull()) {
        if (!staleDate->asNumber() || !std::isfinite(*staleDate->asNumber()))
            return "staleDate must be a finite number or null";
        activity.content.staleDate = foundation::Date{*staleDate->asNumber()};
    }
    const Value* relevance = entry->find("relevanceScore");
    // Unlike staleDate, relevanceScore must be present: a missing or null score rejects the entry.
    if (!relevance || !relevance->asNumber() || !std::isfinite(*relevance->asNumber()))
        return "relevanceScore must be a finite number";
    activity.content.relevanceScore = *relevance->asNumber();
    const Value* pushType = entry->find("pushType");
    // Only a missing key, null or exactly "token" passes, and of these only "token" turns on push
    // updates.
    if (pushType && !pushType->isNull() && !(pushType->asString() && *pushType->asString() == "token"))
        return "pushType must be \"token\" or null";
    activity.pushUpdates = pushType && !pushType->isNull();
    const Value* pushToken = entry->find("pushToken");
    if (pushToken && !pushToken->isNull()) {
        std::optional<foundation::Bytes> token;
        if (pushToken->asString())
            token = hexDecode(*pushToken->asString());
        // A token that is not hexadecimal, or one on an entry without push updates, rejects the
        // whole entry rather than just the token.
        if (!token || !activity.pushUpdates)
            return "pushToken must be hexadecimal text, and only with pushType \"token\"";
        activity.pushToken = std::move(token);
    }
    return {};
}

// "activities[2]", with the entry's id when it has one as text.
std::string describeEntry(std::size_t index, const Value& item)
{
    // For index 2 with id "a1" this gives: activities[2] (id "a1").
    std::string name = "activities[" + std::to_string(index) + "]";
    const Dictionary* entry = item.asDictionary();
    const Value* id = entry ? entry->find("id") : nullptr;
    if (id && id->asString())
        name += " (id \"" + *id->asString() + "\")";
    return name;
}

} // namespace

ActivityStore::ActivityStore(std::filesystem::path file)
    : file_(std::move(file))
{
}

std::vector<StoredActivity> ActivityStore::load()
{
    foundation::Result<std::string> bytes = foundation::readFile(file_, foundation::FileKind::Store);
    // A missing file or directory returns no activities without moving anything; any other read
    // error moves the file aside.
    if (!bytes) {
        // No such file, or a missing directory on the way to it: nothing stored yet.
        if (bytes.error().code() != ENOENT && bytes.error().code() != ENOTDIR)
            moveAside("cannot be read (" + bytes.error().localizedDescription() + ")", "no activities");
        return {};
    }
    foundation::Result<Value> parsed = foundation::parseJson(bytes.value());
    if (!parsed) {
        moveAside("is not JSON (" + parsed.error().localizedDescription() + ")", "no activities");
        return {};
    }
    const Dictionary* top = parsed.value().asDictionary();
    const Value* version = top ? top->find("version") : nullptr;
    const Value* list = top ? top->find("activities") : nullptr;
    // The version must be an integer equal to kVersion, so 1.5 or "1" fails like a missing
    // version.
    if (!version || !version->asInteger() || *version->asInteger() != kVersion || !list || !list->asArray()) {
        moveAside("is not a version 1 activity list", "no activities");
        return {};
    }
    std::vector<StoredActivity> activities;
    std::set<std::string> ids;
    std::size_t dropped = 0;
    const foundation::Array& items = *list->asArray();
    for (std::size_t index = 0; index < items.size(); ++index) {
        StoredActivity activity;
        std::string problem = decodeActivity(items[index], activity);
        // Only entries that decoded enter the id set, so a rejected entry does not shadow a later
        // valid one with its id; among duplicates the first valid entry wins.
        if (problem.empty() && !ids.insert(activity.id).second)
            problem = "its id is listed earlier";
        if (!problem.empty()) {
            foundation::systemLog("ActivityKit: " + file_.string() + ": dropped " +
                                  describeEntry(index, items[index]) + ": " + problem);
            ++dropped;
            continue;
        }
        activities.push_back(std::move(activity));
    }
    // With nothing dropped the file stays untouched and nothing is written.
    if (dropped == 0)
        return activities;
    // The file goes aside whole, so nothing is lost; the entries kept become the new file.
    const std::string kept = "the other " + std::to_string(activities.size()) + " activities";
    // When the move fails, blocked_ is set and save() would refuse, so the entries are only
    // returned, not written back.
    if (!moveAside("has entries that cannot be read (" + std::to_string(dropped) + " of " +
                       std::to_string(items.size()) + ")",
                   kept))
        return activities;
    // A failed write-back is only logged; the kept activities are still returned.
    if (foundation::Status saved = save(activities); !saved)
        foundation::systemLog("ActivityKit: cannot write the " + kept + " back to " + file_.string() + ": " +
                              saved.error().localizedDescription());
    return activities;
}

bool ActivityStore::moveAside(const std::string& reason, const std::string& kept)
{
    foundation::Result<std::filesystem::path> aside = foundation::moveFileAside(file_);
    if (aside) {
        foundation::systemLog("ActivityKit: " + file_.string() + " " + reason + "; moved it aside to " +
                              aside.value().string() + " and keeping " + kept);
        // The file has gone aside, so later saves may create a new one.
        blocked_ = false;
        return true;
    }
    foundation::systemLog("ActivityKit: " + file_.string() + " " + reason + " and " +
                          aside.error().localizedDescription() + "; keeping " + kept +
                          ", and the file will not be overwritten");
    blocked_ = true;
    return false;
}

foundation::Status ActivityStore::save(const std::vector<StoredActivity>& activities)
{
    // While blocked, every save fails with EEXIST and the unreadable file keeps its contents.
    if (blocked_)
        return foundation::Error::withDescription("NSPOSIXErrorDomain", EEXIST,
                                                  "ActivityKit: " + file_.string() +
                                                      " could not be read nor moved aside; not overwriting it");
    foundation::Array list;
    for (const StoredActivity& activity : activities)
        list.push_back(encodeActivity(activity));
    foundation::Result<std::string> json =
        foundation::toJson(Value(Dictionary{{"version", kVersion}, {"activities", std::move(list)}}), true);
    if (!json)
        return json.error();

    return foundation::writeFileAtomically(file_, json.value() + "\n");
}

} // namespace activitykit
