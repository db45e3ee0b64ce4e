#include "platform/device/data_directory_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>

namespace device {
namespace {

foundation::Error lockError(const std::filesystem::path& file, const std::string& why, int code)
{
    return foundation::Error::withDescription("NSPOSIXErrorDomain", code, file.string() + " " + why);
}

// An error from the failed system call before it, errno telling why.
foundation::Error systemCallError(const std::filesystem::path& file, const std::string& what, int code = errno)
{
    return lockError(file, what + ": " + std::strerror(code), code);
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
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return systemCallError(file, "cannot be opened");
    auto descriptor = std::make_unique<foundation::FileDescriptor>(fd);
    struct stat status {};
    if (::fstat(descriptor->get(), &status) != 0)
        return systemCallError(file, "cannot be examined");
    if (!S_ISREG(status.st_mode))
        return lockError(file, "is not a regular file", EINVAL);

    int locked = 0;
    do
        locked = ::flock(descriptor->get(), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK)
        return lockError(file, "is held by another process", EWOULDBLOCK);
    if (locked != 0)
        return systemCallError(file, "cannot be locked");
    return DataDirectoryLock(std::move(descriptor));
}

} // namespace device
