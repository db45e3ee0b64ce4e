#pragma once
// Files that must never be left torn: stores write them whole or not at all, and
// a file that cannot be read is moved aside, never overwritten or deleted.
//
// Threading: any thread; callers serialise their own accesses to one file.
// removeStaleTemporaryFiles() only while nothing else may write under its
// directory (see there).

#include "platform/foundation/error.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace foundation {

// Replaces `file` with `bytes`: a temporary file beside it, ".<name>.tmp-" and
// six letters or digits, is written and flushed, renamed over it, and the
// directory flushed, so a crash leaves the old or the new content (and perhaps
// the temporary file). Creates the directory when missing. Errors are in
// "NSPOSIXErrorDomain" with the errno value as code.
Status writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// Removes the temporary files that writes cut short left anywhere under
// `directory`: regular files named as writeFileAtomically() names them, and
// nothing else; symbolic links are not followed. Each removal, and each failure,
// is a line on the system log. A temporary file is stale only when no writer
// can still be using it: call this while holding the directory's exclusive
// lock, before anything in the process writes there.
void removeStaleTemporaryFiles(const std::filesystem::path& directory);

// Renames `file` to "<file>.corrupt-<UTC time>", adding "-2", "-3"... rather
// than replacing anything; answers where it went.
Result<std::filesystem::path> moveFileAside(const std::filesystem::path& file);

} // namespace foundation
