#pragma once
// Every file the system reads goes through here: only a regular file is read,
// never a directory, pipe or device, and never more than its kind may hold, so a
// careless or hostile file can neither block the reader nor exhaust memory.
//
// Threading: any thread.

#include "platform/foundation/error.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace foundation {

// What a file is for; each kind has its own size cap.
enum class FileKind {
    Settings,     // Info.plist, the device profile: 4 MiB
    Store,        // user defaults, Live Activities: 64 MiB
    Document,     // storyboards: 16 MiB
    Script,       // the script bundle: 256 MiB
    Media,        // pictures and other media: 128 MiB
    KernelStatus, // the kernel's reports under /proc: 1 MiB
};

std::size_t maxFileSize(FileKind kind);

// The whole content of `file`. An Error in "NSPOSIXErrorDomain" whose description
// names the path and the reason: the errno value as code (ENOENT when there is no
// such file), EISDIR for a directory, EINVAL for anything else that is not a
// regular file, EFBIG beyond the kind's cap.
Result<std::string> readFile(const std::filesystem::path& file, FileKind kind);

} // namespace foundation
