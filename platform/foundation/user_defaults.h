#pragma once
// User defaults: the application's small persistent settings, one property-list
// file per domain.
//
// standard() is the store of the application's domain (the main bundle's
// "CFBundleIdentifier", else the executable's name) on the current device, at
// <data directory>/Library/Preferences/<domain>.plist. Changes live in memory
// until synchronize(), which replaces the file atomically (temporary file in
// the same directory, fsync, rename, fsync of the directory): a crash leaves the
// old or the new file, never a torn one. The standard store also writes its
// unsaved changes at normal process exit, as the phone saves them by itself.
//
// Loading: a missing file is an empty store. A file that cannot be read or is
// not a property-list dictionary is moved aside to <file>.corrupt-<UTC time>,
// with a warning on the system log naming both paths, and the store starts
// empty. A file holding values the store could not write back (a date outside
// the years 1 to 9999, an integer beyond the signed 64-bit range, ...) is moved
// aside untouched the same way; only those entries are left out, named in the
// warning, and the other values are kept and written at once. Whatever the
// store loads, it can save. If a file cannot be moved aside, synchronize()
// refuses to overwrite it.
//
// Values: whatever a property list can hold. Any other value (Null anywhere
// inside, text that is not UTF-8, ...) is refused with an error
// (kCocoaErrorDomain, kPropertyListWriteInvalidError) naming its key path, and
// changes nothing.
//
// Threading: every member may be called from any thread at once (the main and
// the script thread both use the standard store); each call is atomic.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class UserDefaults {
public:
    // The standard store of the current device; the same instance for as long
    // as that device is installed.
    static std::shared_ptr<UserDefaults> standard();

    // A store backed by `file`, loaded now.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::optional<Value> objectForKey(std::string_view key) const;
    // The value for `key` when it is an array.
    std::optional<Array> arrayForKey(std::string_view key) const;

    Status setObject(Value value, std::string key);
    // Key-value setting: as setObject, except that a Null value (no object)
    // removes the key.
    Status setValue(Value value, std::string key);
    void removeObjectForKey(std::string_view key);

    // Writes the store to its file; answers whether the file now holds it.
    // Failures are also reported on the system log.
    bool synchronize();
    // Whether there are changes that synchronize() has not written yet.
    bool hasUnsavedChanges() const;

    const std::filesystem::path& file() const { return file_; }

private:
    // Answers whether values were left out and the file moved aside, so the
    // store is to be saved now.
    bool load();
    bool moveAside(const std::string& reason, const std::string& outcome);
    Status write(const std::string& bytes);

    const std::filesystem::path file_;

    mutable std::mutex mutex_;
    Dictionary values_;
    std::uint64_t changes_ = 0;
    std::uint64_t savedChanges_ = 0;
    // Why the file had to be moved aside, when it could not be; it is never
    // overwritten until it has been.
    std::optional<std::string> unmovedFileReason_;

    // Held across a whole synchronize(), so writes reach the disk in the order
    // their contents were taken.
    std::mutex writeMutex_;
};

} // namespace foundation
