/*
 * Keeps one process-wide Device behind a mutex-guarded shared pointer that is allocated once and
 * never freed. current() answers the installed device, building and installing a default one on
 * the first call when none is installed. install() and ScopedDevice both go through exchange(),
 * which swaps the pointer under the lock and hands back the one it replaced. The default paths
 * come from the environment, falling back to the password database and then to "/".
 */
#include "platform/device/device.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace device {
namespace {

std::mutex& installedMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by installedMutex(). Never destroyed, so late users at exit still find it.
std::shared_ptr<const Device>& installed()
{
    // Allocated with new and never deleted, so no static destructor runs at exit and callers
    // during shutdown still find a valid pointer.
    static auto* device = new std::shared_ptr<const Device>();
    return *device;
}

std::filesystem::path homeDirectory()
{
    // An empty HOME counts as unset, so the password entry is tried next.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

} // namespace

Device::Device(Profile profile, std::filesystem::path dataDirectory, std::filesystem::path applicationDirectory,
               DeviceLog log, std::optional<DataDirectoryLock> dataDirectoryLock)
    : profile_(std::move(profile))
    , dataDirectory_(std::move(dataDirectory))
    , applicationDirectory_(std::move(applicationDirectory))
    , log_(std::move(log))
    , dataDirectoryLock_(std::move(dataDirectoryLock))
{
}

std::filesystem::path Device::defaultDataDirectory()
{
    // The XDG base directory rules ignore a relative XDG_DATA_HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "parvoxen";
    return homeDirectory() / ".local" / "share" / "parvoxen";
}

std::filesystem::path Device::defaultApplicationDirectory()
{
    std::error_code error;
    // When /proc/self/exe cannot be read, the working directory is used; if that fails as well,
    // the answer is an empty path.
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path(error);
    return executable.parent_path();
}

std::shared_ptr<const Device> Device::current()
{
    std::lock_guard lock(installedMutex());
    std::shared_ptr<const Device>& device = installed();
    // Built under the lock, so callers racing on the first use share one default device, and it
    // stays installed for later calls.
    if (!device)
        device = std::make_shared<const Device>(Profile(), defaultDataDirectory(), defaultApplicationDirectory());
    return device;
}

void Device::install(Device device)
{
    exchange(std::make_shared<const Device>(std::move(device)));
}

std::shared_ptr<const Device> Device::exchange(std::shared_ptr<const Device> device)
{
    std::lock_guard lock(installedMutex());
    std::swap(installed(), device);
    return device;
}

// device_ is declared before previous_, so it is built before exchange() installs it.
ScopedDevice::ScopedDevice(Device device)
    : device_(std::make_shared<const Device>(std::move(device)))
    , previous_(Device::exchange(device_))
{
}

ScopedDevice::~ScopedDevice()
{
    // previous_ may be null, in which case the next current() builds a fresh default device.
    Device::exchange(std::move(previous_));
}

} // namespace device
