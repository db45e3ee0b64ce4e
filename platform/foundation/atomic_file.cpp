/*
 * Writes files whole through a temporary sibling that is flushed and renamed into place, moves
 * unreadable files aside under a timestamped name that never overwrites, and sweeps up the
 * temporaries that interrupted writes left. temporaryTemplate() builds the temporary's name and
 * isTemporaryName() recognises it from the same two constants, so changing either changes both the
 * writer and the cleaner. Failures become errors in the POSIX domain carrying errno.
 */
#include "platform/foundation/atomic_file.h"

#include "platform/foundation/file_descriptor.h"
#include "platform/foundation/system_log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace foundation {
namespace {

// A temporary file is ".<target name>" + kTemporaryMarker + six characters that
// mkostemp() chooses in place of kUniqueSuffix: the writer and the cleaner both
// go by these two.
constexpr std::string_view kTemporaryMarker = ".tmp-";
constexpr std::string_view kUniqueSuffix = "XXXXXX";

// Keeps the temporary in the target's directory so the later rename stays on one file system; for
// /d/state.json the template is /d/.state.json.tmp-XXXXXX.
std::string temporaryTemplate(const std::filesystem::path& file)
{
    std::string name = "." + file.filename().string();
    name += kTemporaryMarker;
    name += kUniqueSuffix;
    return (file.parent_path() / name).string();
}

bool isTemporaryName(std::string_view name)
{
    // The shortest name the writer can make: the leading dot, a one-letter target, the
    // five-character marker and six unique characters, 2 + 5 + 6 = 13.
    constexpr std::size_t kShortest = 2 + kTemporaryMarker.size() + kUniqueSuffix.size(); // a one-letter target
    if (name.size() < kShortest || !name.starts_with('.'))
        return false;
    const std::string_view unique = name.substr(name.size() - kUniqueSuffix.size());
    const auto chosenByMkostemp = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    // Only the marker right before the last six characters and their letters-or-digits form are
    // checked, so any dotted name ending that way matches, whatever its middle.
    return name.substr(0, name.size() - unique.size()).ends_with(kTemporaryMarker) &&
           std::all_of(unique.begin(), unique.end(), chosenByMkostemp);
}

// An error from the failed system call before it, errno telling why.
Error posixError(const std::string& what, int code = errno)
{
    // The default argument reads errno at the call, so the error must be built before any other
    // call can change errno.
    return Error::withDescription("NSPOSIXErrorDomain", code, what + ": " + std::strerror(code));
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // A write may take only part of the bytes; the loop resumes after what went through, and
        // it retries when a signal interrupted the call.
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

    std::string temporary = temporaryTemplate(file);
    // mkostemp() replaces the six X's in place, so temporary then holds the real path that later
    // steps unlink or rename; O_CLOEXEC keeps the descriptor out of child processes.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return posixError("cannot create a temporary file beside " + file.string());

    // Takes errno before unlink(), so the reported cause is the failed step and not the cleanup.
    auto fail = [&](const std::string& what) {
        Error error = posixError(what);
        ::unlink(temporary.c_str());
        return error;
    };
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close())
        return fail("cannot write " + temporary);
    // After a successful rename the temporary name no longer exists, so later failures return
    // without unlinking anything.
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
    // The first try uses the bare stamp; each EEXIST moves on to base-2, base-3 and so on, and any
    // other error ends the search.
    for (int attempt = 2;; ++attempt) {
        if (renameWithoutReplacing(file.string(), aside) == 0)
            return std::filesystem::path(aside);
        if (errno != EEXIST)
            return posixError("cannot move " + file.string() + " aside to " + aside);
        aside = base + "-" + std::to_string(attempt);
    }
}

void removeStaleTemporaryFiles(const std::filesystem::path& directory)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator entries(directory, fs::directory_options::skip_permission_denied, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        std::error_code statError;
        // symlink_status() describes the entry itself, so a link named like a temporary is left
        // alone; when the status cannot be read the entry is not a regular file and is skipped.
        if (!isTemporaryName(path.filename().string()) || !fs::is_regular_file(entries->symlink_status(statError)))
            continue;
        // remove() answers false without an error when the file is already gone, and that case is
        // logged neither way.
        if (std::error_code removeError; fs::remove(path, removeError))
            systemLog("removed " + path.string() + ", a temporary file left by an interrupted write");
        else if (removeError)
            systemLog("cannot remove " + path.string() + ", a temporary file left by an interrupted write: " +
                      removeError.message());
    }
    if (error)
        systemLog("cannot look for temporary files left under " + directory.string() + ": " + error.message());
}

} // namespace foundation
