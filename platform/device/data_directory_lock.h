#pragma once
// One host per data directory: two would overwrite each other's stores, and
// each would take the other's temporary files for ones a crash left behind.
//
// The lock is flock() on the file ".lock" in the directory, held through an open
// descriptor: it ends when the lock object goes or the process does (even by a
// crash), is never inherited by a program the process starts, and a second
// acquire() is refused within one process as well.
//
// Threading: acquire() on any thread. A lock object is used by one thread at a
// time; moving it hands the lock over.

#include "platform/foundation/error.h"
#include "platform/foundation/file_descriptor.h"

#include <filesystem>
#include <memory>

namespace device {

class DataDirectoryLock {
public:
    // The name of the lock file inside the directory.
    static constexpr const char* kFileName = ".lock";

    // Takes the lock without waiting. The directory must exist. An Error in
    // "NSPOSIXErrorDomain" (EWOULDBLOCK when another holder has it) whose
    // description names the lock file and says why.
    static foundation::Result<DataDirectoryLock> acquire(const std::filesystem::path& directory);

private:
    explicit DataDirectoryLock(std::unique_ptr<foundation::FileDescriptor> descriptor);

    std::unique_ptr<foundation::FileDescriptor> descriptor_;
};

} // namespace device
