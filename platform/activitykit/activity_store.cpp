#include "platform/activitykit/activity_store.h"

#include "platform/activitykit/hex.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_reader.h"
#include "platform/foundation/json.h"
#include "platform/foundation/system_log.h"

#include <cerrno>
#include <set>
#include <utility>

namespace activitykit {
namespace {

using foundation::Dictionary;
using foundation::Value;

constexpr std::int64_t kVersion = 1;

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
        return "an entry is not an object";
    auto text = [&](const char* key, std::string& out) {
        const Value* value = entry->find(key);
        if (!value || !value->asString())
            return false;
        out = *value->asString();
        return true;
    };
    if (!text("id", activity.id) || activity.id.empty())
        return "an entry has no id";
    const std::string where = "activity " + activity.id + ": ";
    if (!text("type", activity.type) || !text("attributes", activity.attributes) ||
        !text("contentState", activity.content.state))
        return where + "type, attributes and contentState must be text";
    const Value* staleDate = entry->find("staleDate");
    if (staleDate && !staleDate->isNull()) {
        if (!staleDate->asNumber())
            return where + "staleDate must be a number or null";
        activity.content.staleDate = foundation::Date{*staleDate->asNumber()};
    }
    const Value* relevance = entry->find("relevanceScore");
    if (!relevance || !relevance->asNumber())
        return where + "relevanceScore must be a number";
    activity.content.relevanceScore = *relevance->asNumber();
    const Value* pushType = entry->find("pushType");
    if (pushType && !pushType->isNull() && !(pushType->asString() && *pushType->asString() == "token"))
        return where + "pushType must be \"token\" or null";
    activity.pushUpdates = pushType && !pushType->isNull();
    const Value* pushToken = entry->find("pushToken");
    if (pushToken && !pushToken->isNull()) {
        std::optional<foundation::Bytes> token;
        if (pushToken->asString())
            token = hexDecode(*pushToken->asString());
        if (!token || !activity.pushUpdates)
            return where + "pushToken must be hexadecimal text, and only with pushType \"token\"";
        activity.pushToken = std::move(token);
    }
    return {};
}

} // namespace

ActivityStore::ActivityStore(std::filesystem::path file)
    : file_(std::move(file))
{
}

std::vector<StoredActivity> ActivityStore::load()
{
    foundation::Result<std::string> bytes = foundation::readFile(file_, foundation::FileKind::Store);
    if (!bytes) {
        // No such file, or a missing directory on the way to it: nothing stored yet.
        if (bytes.error().code() != ENOENT && bytes.error().code() != ENOTDIR)
            moveAside("cannot be read (" + bytes.error().localizedDescription() + ")");
        return {};
    }
    foundation::Result<Value> parsed = foundation::parseJson(bytes.value());
    if (!parsed) {
        moveAside("is not JSON (" + parsed.error().localizedDescription() + ")");
        return {};
    }
    const Dictionary* top = parsed.value().asDictionary();
    const Value* version = top ? top->find("version") : nullptr;
    const Value* list = top ? top->find("activities") : nullptr;
    if (!version || !version->asInteger() || *version->asInteger() != kVersion || !list || !list->asArray()) {
        moveAside("is not a version 1 activity list");
        return {};
    }
    std::vector<StoredActivity> activities;
    std::set<std::string> ids;
    for (const Value& item : *list->asArray()) {
        StoredActivity activity;
        std::string problem = decodeActivity(item, activity);
        if (problem.empty() && !ids.insert(activity.id).second)
            problem = "activity " + activity.id + " is listed twice";
        if (!problem.empty()) {
            moveAside("holds a bad entry (" + problem + ")");
            return {};
        }
        activities.push_back(std::move(activity));
    }
    return activities;
}

void ActivityStore::moveAside(const std::string& reason)
{
    foundation::Result<std::filesystem::path> aside = foundation::moveFileAside(file_);
    if (aside) {
        foundation::systemLog("ActivityKit: " + file_.string() + " " + reason + "; moved it aside to " +
                              aside.value().string() + " and starting without activities");
        blocked_ = false;
        return;
    }
    foundation::systemLog("ActivityKit: " + file_.string() + " " + reason + " and " +
                          aside.error().localizedDescription() +
                          "; starting without activities, and the file will not be overwritten");
    blocked_ = true;
}

foundation::Status ActivityStore::save(const std::vector<StoredActivity>& activities)
{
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
