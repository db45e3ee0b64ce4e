#include "platform/device/data_directory_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>

namespace device {
namespace {

foundation::Error lockError(const std::filesystem::path& file, const std::string& why, int code)
{
    return foundation::Error::withDescription("NSPOSIXErrorDomain", code, file.string() + " " + why);
}

} // namespace

DataDirectoryLock::DataDirectoryLock(std::unique_ptr<foundation::FileDescriptor> descriptor)
    : descriptor_(std::move(descriptor))
{
}

foundation::Result<DataDirectoryLock> DataDirectoryLock::acquire(const std::filesystem::path& directory)
{
    const std::filesystem::path file = directory / kFileName;
    // Read-only is enough for flock(). Never follow a link out of the directory,
    // nor wait on a pipe put in the file's place.
    auto descriptor = std::make_unique<foundation::FileDescriptor>(
        ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (descriptor->get() < 0)
        return lockError(file, std::string("cannot be opened: ") + std::strerror(errno), errno);
    struct stat status {};
    if (::fstat(descriptor->get(), &status) != 0)
        return lockError(file, std::string("cannot be examined: ") + std::strerror(errno), errno);
    if (!S_ISREG(status.st_mode))
        return lockError(file, "is not a regular file", EINVAL);

    int locked = 0;
    do
        locked = ::flock(descriptor->get(), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK)
        return lockError(file, "is held by another process", EWOULDBLOCK);
    if (locked != 0)
        return lockError(file, std::string("cannot be locked: ") + std::strerror(errno), errno);
    return DataDirectoryLock(std::move(descriptor));
}

} // namespace device
