/*
 * Reads a whole file under a cap chosen by its kind. It opens without blocking, uses fstat to
 * refuse anything but a regular file, and refuses a stated size over the cap. It then reads in 64
 * KiB chunks until end of file, still counting against the cap. Every failure becomes an Error in
 * the POSIX domain whose description names the path and the reason. The descriptor is closed by
 * its owner on every return path.
 */
#include "platform/foundation/file_reader.h"

#include "platform/foundation/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

Error readError(const std::filesystem::path& file, int code, const std::string& reason)
{
    return Error::withDescription("NSPOSIXErrorDomain", code, "cannot read " + file.string() + ": " + reason);
}

} // namespace

std::size_t maxFileSize(FileKind kind)
{
    switch (kind) {
    case FileKind::Settings:
        return 4 * kMiB;
    case FileKind::Store:
        return 64 * kMiB;
    case FileKind::Document:
        return 16 * kMiB;
    case FileKind::Script:
        return 256 * kMiB;
    case FileKind::Media:
        return 128 * kMiB;
    case FileKind::KernelStatus:
        return kMiB;
    }
    // Only reached for a value outside the listed kinds; a cap of 0 then admits nothing but an
    // empty file.
    return 0;
}

Result<std::string> readFile(const std::filesystem::path& file, FileKind kind)
{
    // Non-blocking, so that opening a named pipe cannot wait for a writer; the
    // type check below refuses it before any read.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return readError(file, errno, std::strerror(errno));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return readError(file, errno, std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        return readError(file, EISDIR, "it is a directory");
    if (!S_ISREG(status.st_mode))
        return readError(file, EINVAL, "it is not a regular file");

    const std::size_t cap = maxFileSize(kind);
    auto tooLarge = [&] {
        // The message divides the cap by kMiB; every cap above is whole MiB, so a Settings file
        // reports "larger than 4 MiB".
        return readError(file, EFBIG, "it is larger than " + std::to_string(cap / kMiB) + " MiB");
    };
    // Refuses an oversized file before reading a byte; the loop below enforces the cap again as
    // bytes arrive.
    if (static_cast<std::uintmax_t>(status.st_size) > cap)
        return tooLarge();

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return readError(file, errno, std::strerror(errno));
        if (got == 0)
            return bytes;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<std::size_t>(got) > cap)
            return tooLarge();
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace foundation
