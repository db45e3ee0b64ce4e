#include "platform/foundation/user_defaults.h"

#include "platform/device/device.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_reader.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/system_log.h"

#include <cerrno>
#include <utility>
#include <vector>

namespace foundation {
namespace {

constexpr PropertyListFormat kFileFormat = PropertyListFormat::XML;

// The value back when the file can hold it under `key`; else an error naming
// its key path. Encoded under its key so that the error says where.
Result<Value> checkedForFile(const std::string& key, Value value)
{
    Value entry{Dictionary{}};
    entry.asDictionary()->set(key, std::move(value));
    if (Result<std::string> encoded = toPropertyList(entry, kFileFormat); !encoded)
        return encoded.error();
    return std::move(*entry.asDictionary()->find(key));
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
    // What was left out at load is saved away at once: the file then holds what
    // the store holds, and a crash cannot bring the left-out values back.
    if (load())
        synchronize();
}

bool UserDefaults::load()
{
    std::lock_guard lock(mutex_);
    Result<std::string> bytes = readFile(file_, FileKind::Store);
    if (!bytes) {
        // No such file, or a missing directory on the way to it: nothing stored yet.
        if (bytes.error().code() != ENOENT && bytes.error().code() != ENOTDIR)
            moveAside("cannot be read (" + bytes.error().localizedDescription() + ")", "starting empty");
        return false;
    }
    Result<PropertyListEntries> parsed = parsePropertyListEntries(bytes.value());
    if (!parsed) {
        moveAside("is not a property-list dictionary (" + parsed.error().localizedDescription() + ")",
                  "starting empty");
        return false;
    }
    // Entries the reader refused, and those it took but the file could not hold again.
    std::vector<Error> leftOut = std::move(parsed.value().leftOut);
    for (const auto& [key, value] : parsed.value().entries) {
        Result<Value> kept = checkedForFile(key, value);
        if (kept)
            values_.set(key, std::move(kept.value()));
        else
            leftOut.push_back(kept.error());
    }
    if (leftOut.empty())
        return false;
    std::string which;
    for (const Error& error : leftOut)
        which += (which.empty() ? "" : "; ") + error.localizedDescription();
    const std::size_t kept = values_.size();
    ++changes_;
    return moveAside("holds values it cannot keep, left out of the store: " + which,
                     "kept its " + std::to_string(kept) + (kept == 1 ? " other value" : " other values"));
}

// Called with mutex_ held. `outcome` says what the store holds now.
bool UserDefaults::moveAside(const std::string& reason, const std::string& outcome)
{
    Result<std::filesystem::path> aside = moveFileAside(file_);
    if (aside) {
        systemLog("user defaults: " + file_.string() + " " + reason + "; moved it aside to " +
                  aside.value().string() + " and " + outcome);
        unmovedFileReason_.reset();
        return true;
    }
    systemLog("user defaults: " + file_.string() + " " + reason + " and " + aside.error().localizedDescription() +
              "; " + outcome + ", and the file will not be overwritten");
    unmovedFileReason_ = reason;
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
    // A value the file cannot hold is refused now rather than failing every
    // later synchronize().
    Result<Value> checked = checkedForFile(key, std::move(value));
    if (!checked) {
        Error error = Error::withDescription(kCocoaErrorDomain, kPropertyListWriteInvalidError,
                                             "user defaults refused a value: " + checked.error().localizedDescription());
        systemLog(error.localizedDescription());
        return error;
    }
    std::lock_guard lock(mutex_);
    values_.set(std::move(key), std::move(checked.value()));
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
        if (unmovedFileReason_ && !moveAside(*unmovedFileReason_, "writing the store"))
            return false;
        contents = values_;
        snapshot = changes_;
    }
    Result<std::string> bytes = toPropertyList(contents, kFileFormat);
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
    return writeFileAtomically(file_, bytes);
}

} // namespace foundation
