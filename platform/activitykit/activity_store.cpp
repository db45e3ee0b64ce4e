#include "platform/activitykit/activity_store.h"

#include "platform/activitykit/hex.h"
#include "platform/foundation/json.h"
#include "platform/foundation/system_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>
#include <utility>

namespace activitykit {
namespace {

using foundation::Dictionary;
using foundation::Value;

constexpr std::int64_t kVersion = 1;

foundation::Error posixError(const std::string& what)
{
    const int code = errno;
    return foundation::Error::withDescription("NSPOSIXErrorDomain", code, what + ": " + std::strerror(code));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now, so that a failing close is seen.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

bool writeAll(int fd, const std::string& bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string utcStamp()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return stamp;
}

// rename() that never replaces `to`; answers 0 or -1 with errno set.
int renameWithoutReplacing(const std::string& from, const std::string& to)
{
    const int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result == 0 || errno != EINVAL)
        return result;
    // A file system without the flag: check first, then rename.
    if (::access(to.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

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
    std::error_code error;
    if (!std::filesystem::exists(file_, error) && !error)
        return {};
    std::ifstream in(file_, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) {
        moveAside("cannot be read");
        return {};
    }
    foundation::Result<Value> parsed = foundation::parseJson(bytes);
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
    const std::string base = file_.string() + ".corrupt-" + utcStamp();
    std::string aside = base;
    int result = 0;
    for (int attempt = 2;; ++attempt) {
        result = renameWithoutReplacing(file_.string(), aside);
        if (result == 0 || errno != EEXIST)
            break;
        aside = base + "-" + std::to_string(attempt);
    }
    if (result == 0) {
        foundation::systemLog("ActivityKit: " + file_.string() + " " + reason + "; moved it aside to " + aside +
                              " and starting without activities");
        blocked_ = false;
        return;
    }
    foundation::systemLog("ActivityKit: " + file_.string() + " " + reason + " and cannot be moved aside to " + aside +
                          " (" + std::strerror(errno) + "); starting without activities, and the file will not be "
                          "overwritten");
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

    const std::filesystem::path directory = file_.parent_path();
    std::error_code created;
    std::filesystem::create_directories(directory, created);
    if (created) {
        errno = created.value();
        return posixError("cannot create " + directory.string());
    }
    std::string temporary = (directory / ("." + file_.filename().string() + ".tmp-XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return posixError("cannot create a temporary file beside " + file_.string());
    auto fail = [&](const std::string& what) {
        foundation::Error error = posixError(what);
        ::unlink(temporary.c_str());
        return error;
    };
    if (!writeAll(fd.get(), json.value() + "\n") || ::fsync(fd.get()) != 0 || !fd.close())
        return fail("cannot write " + temporary);
    if (::rename(temporary.c_str(), file_.c_str()) != 0)
        return fail("cannot replace " + file_.string());
    // The rename is durable only once the directory is.
    FileDescriptor directoryFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directoryFd.get() < 0 || ::fsync(directoryFd.get()) != 0)
        return posixError("cannot flush " + directory.string());
    return foundation::Done{};
}

} // namespace activitykit
