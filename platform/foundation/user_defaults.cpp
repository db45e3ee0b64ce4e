#include "platform/foundation/user_defaults.h"

#include "platform/device/device.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/system_log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace foundation {
namespace {

// An error from the failed system call before it, errno telling why.
Error writeError(const std::string& what)
{
    int code = errno;
    return Error::withDescription("NSPOSIXErrorDomain", code, what + ": " + std::strerror(code));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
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
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// None when the file cannot be read; `error` then holds the errno value.
std::optional<std::string> readAll(const std::filesystem::path& file, int& error)
{
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = errno;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// rename() that never replaces `to`; answers 0 or -1 with errno set.
int renameWithoutReplacing(const std::string& from, const std::string& to)
{
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result == 0 || errno != EINVAL)
        return result;
    // A file system without the flag: check first, then rename.
    if (::access(to.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

std::string utcStamp()
{
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return stamp;
}

bool isFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string applicationDomain()
{
    std::optional<std::string> identifier = Bundle::main().bundleIdentifier();
    if (identifier && isFileName(*identifier))
        return *identifier;
    if (identifier)
        systemLog("user defaults: the bundle identifier \"" + *identifier +
                  "\" cannot name a file; using the process name as the domain");
    return ProcessInfo::processInfo().processName();
}

// The standard store, with the device it belongs to.
struct StandardStore {
    std::mutex mutex;
    std::weak_ptr<const device::Device> device;
    std::shared_ptr<UserDefaults> store;

    // At normal exit, keep what the application changed without synchronizing,
    // unless its device is gone (a test's device, whose directory may be too).
    ~StandardStore()
    {
        if (store && !device.expired() && store->hasUnsavedChanges())
            store->synchronize();
    }
};

} // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    static StandardStore standard;
    std::shared_ptr<const device::Device> device = device::Device::current();
    std::lock_guard lock(standard.mutex);
    bool sameDevice = !standard.device.owner_before(device) && !device.owner_before(standard.device);
    if (!standard.store || !sameDevice) {
        std::filesystem::path file =
            device->dataDirectory() / "Library" / "Preferences" / (applicationDomain() + ".plist");
        standard.store = std::make_shared<UserDefaults>(std::move(file));
        standard.device = device;
    }
    return standard.store;
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file))
{
    load();
}

void UserDefaults::load()
{
    std::lock_guard lock(mutex_);
    int readError = 0;
    std::optional<std::string> bytes = readAll(file_, readError);
    if (!bytes) {
        // No such file, or a missing directory on the way to it: nothing stored yet.
        if (readError != ENOENT && readError != ENOTDIR)
            moveAside(std::string("cannot be read (") + std::strerror(readError) + ")");
        return;
    }
    Result<Value> parsed = parsePropertyList(*bytes);
    if (!parsed) {
        moveAside("is not a property list (" + parsed.error().localizedDescription() + ")");
        return;
    }
    Dictionary* dictionary = parsed.value().asDictionary();
    if (!dictionary) {
        moveAside("does not hold a dictionary");
        return;
    }
    values_ = std::move(*dictionary);
}

// Called with mutex_ held.
bool UserDefaults::moveAside(const std::string& reason)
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
        systemLog("user defaults: " + file_.string() + " " + reason + "; moved it aside to " + aside +
                  " and starting empty");
        blockedByUnreadableFile_ = false;
        return true;
    }
    systemLog("user defaults: " + file_.string() + " " + reason + " and cannot be moved aside to " + aside + " (" +
              std::strerror(errno) + "); starting empty, and the file will not be overwritten");
    blockedByUnreadableFile_ = true;
    return false;
}

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    if (const Value* value = values_.find(key))
        return *value;
    return std::nullopt;
}

std::optional<Array> UserDefaults::arrayForKey(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    if (const Value* value = values_.find(key); value && value->asArray())
        return *value->asArray();
    return std::nullopt;
}

Status UserDefaults::setObject(Value value, std::string key)
{
    // Checked by encoding it as the file will hold it, under its key (so the error
    // names the key path): a value the file cannot hold is refused now rather than
    // failing every later synchronize().
    Value entry{Dictionary{}};
    entry.asDictionary()->set(key, std::move(value));
    if (Result<std::string> encoded = toPropertyList(entry, PropertyListFormat::XML); !encoded) {
        Error error = Error::withDescription(kCocoaErrorDomain, kPropertyListWriteInvalidError,
                                             "user defaults refused a value: " +
                                                 encoded.error().localizedDescription());
        systemLog(error.localizedDescription());
        return error;
    }
    value = std::move(*entry.asDictionary()->find(key));
    std::lock_guard lock(mutex_);
    values_.set(std::move(key), std::move(value));
    ++changes_;
    return Done{};
}

Status UserDefaults::setValue(Value value, std::string key)
{
    if (value.isNull()) {
        removeObjectForKey(key);
        return Done{};
    }
    return setObject(std::move(value), std::move(key));
}

void UserDefaults::removeObjectForKey(std::string_view key)
{
    std::lock_guard lock(mutex_);
    if (values_.erase(key))
        ++changes_;
}

bool UserDefaults::hasUnsavedChanges() const
{
    std::lock_guard lock(mutex_);
    return changes_ != savedChanges_;
}

bool UserDefaults::synchronize()
{
    std::lock_guard writing(writeMutex_);
    Value contents;
    std::uint64_t snapshot = 0;
    {
        std::lock_guard lock(mutex_);
        if (changes_ == savedChanges_)
            return true;
        if (blockedByUnreadableFile_ && !moveAside("could not be read when loaded"))
            return false;
        contents = values_;
        snapshot = changes_;
    }
    Result<std::string> bytes = toPropertyList(contents, PropertyListFormat::XML);
    if (!bytes) {
        systemLog("user defaults: cannot encode " + file_.string() + ": " + bytes.error().localizedDescription());
        return false;
    }
    if (Status written = write(bytes.value()); !written) {
        systemLog("user defaults: " + written.error().localizedDescription());
        return false;
    }
    std::lock_guard lock(mutex_);
    savedChanges_ = snapshot;
    return true;
}

Status UserDefaults::write(const std::string& bytes)
{
    const std::filesystem::path directory = file_.parent_path();
    std::error_code created;
    std::filesystem::create_directories(directory, created);
    if (created) {
        errno = created.value();
        return writeError("cannot create " + directory.string());
    }

    std::string temporary = (directory / ("." + file_.filename().string() + ".tmp-XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return writeError("cannot create a temporary file beside " + file_.string());

    auto fail = [&](const std::string& what) {
        Error error = writeError(what);
        ::unlink(temporary.c_str());
        return error;
    };
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close())
        return fail("cannot write " + temporary);
    if (::rename(temporary.c_str(), file_.c_str()) != 0)
        return fail("cannot replace " + file_.string());

    // The rename is durable only once the directory is.
    FileDescriptor directoryFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directoryFd.get() < 0 || ::fsync(directoryFd.get()) != 0)
        return writeError("cannot flush " + directory.string());
    return Done{};
}

} // namespace foundation
