#pragma once
// The simulated device the process runs on: its profile, its data directory
// (user defaults, activities), the installed application's directory and the
// device log.
//
// The host installs one Device before the application runs, holding the lock on
// its data directory for as long as the device lives; tests install their own
// for a scope with ScopedDevice, usually without a lock. Without an installed
// device, current() answers the default one: built-in profile, the default data
// directory, the executable's directory as the application, no log and no lock.
//
// Threading: a Device is immutable once built (its log is internally locked), so
// every member may be called from any thread. current() may be called from any
// thread at once with install() and ScopedDevice; holding the answered pointer
// keeps that device alive while it is used.

#include "platform/device/data_directory_lock.h"
#include "platform/device/device_log.h"
#include "platform/device/profile.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace device {

class Device {
public:
    Device(Profile profile, std::filesystem::path dataDirectory, std::filesystem::path applicationDirectory,
           DeviceLog log = {}, std::optional<DataDirectoryLock> dataDirectoryLock = std::nullopt);

    // $XDG_DATA_HOME/parvoxen when XDG_DATA_HOME is an absolute path, else ~/.local/share/parvoxen.
    static std::filesystem::path defaultDataDirectory();
    // The directory that holds the running executable.
    static std::filesystem::path defaultApplicationDirectory();

    const Profile& profile() const { return profile_; }
    const std::filesystem::path& dataDirectory() const { return dataDirectory_; }
    const std::filesystem::path& applicationDirectory() const { return applicationDirectory_; }
    const DeviceLog& log() const { return log_; }

    // The device of the process; never null.
    static std::shared_ptr<const Device> current();
    // Makes `device` the process's device, for the rest of its life.
    static void install(Device device);

private:
    friend class ScopedDevice;
    // Installs `device` and answers the one it replaced (null when none was).
    static std::shared_ptr<const Device> exchange(std::shared_ptr<const Device> device);

    Profile profile_;
    std::filesystem::path dataDirectory_;
    std::filesystem::path applicationDirectory_;
    DeviceLog log_;
    std::optional<DataDirectoryLock> dataDirectoryLock_;
};

// Installs a device for the scope of the object and restores the previous one
// after. Scopes nest; destroy them in the reverse order of creation.
class ScopedDevice {
public:
    explicit ScopedDevice(Device device);
    ~ScopedDevice();
    ScopedDevice(const ScopedDevice&) = delete;
    ScopedDevice& operator=(const ScopedDevice&) = delete;

    const Device& device() const { return *device_; }

private:
    std::shared_ptr<const Device> device_;
    std::shared_ptr<const Device> previous_;
};

} // namespace device
