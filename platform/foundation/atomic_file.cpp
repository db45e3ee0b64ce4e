#include "platform/foundation/atomic_file.h"

#include "platform/foundation/file_descriptor.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace foundation {
namespace {

// An error from the failed system call before it, errno telling why.
Error posixError(const std::string& what, int code = errno)
{
    return Error::withDescription("NSPOSIXErrorDomain", code, what + ": " + std::strerror(code));
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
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

} // namespace

Status writeFileAtomically(const std::filesystem::path& file, std::string_view bytes)
{
    const std::filesystem::path directory = file.parent_path();
    std::error_code created;
    std::filesystem::create_directories(directory, created);
    if (created)
        return posixError("cannot create " + directory.string(), created.value());

    std::string temporary = (directory / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return posixError("cannot create a temporary file beside " + file.string());

    auto fail = [&](const std::string& what) {
        Error error = posixError(what);
        ::unlink(temporary.c_str());
        return error;
    };
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close())
        return fail("cannot write " + temporary);
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        return fail("cannot replace " + file.string());

    // The rename is durable only once the directory is.
    FileDescriptor directoryFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directoryFd.get() < 0 || ::fsync(directoryFd.get()) != 0)
        return posixError("cannot flush " + directory.string());
    return Done{};
}

Result<std::filesystem::path> moveFileAside(const std::filesystem::path& file)
{
    const std::string base = file.string() + ".corrupt-" + utcStamp();
    std::string aside = base;
    for (int attempt = 2;; ++attempt) {
        if (renameWithoutReplacing(file.string(), aside) == 0)
            return std::filesystem::path(aside);
        if (errno != EEXIST)
            return posixError("cannot move " + file.string() + " aside to " + aside);
        aside = base + "-" + std::to_string(attempt);
    }
}

} // namespace foundation
