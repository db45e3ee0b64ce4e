#pragma once
// Files that must never be left torn: stores write them whole or not at all, and
// a file that cannot be read is moved aside, never overwritten or deleted.
//
// Threading: any thread; callers serialise their own accesses to one file.

#include "platform/foundation/error.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace foundation {

// Replaces `file` with `bytes`: a temporary file beside it is written and flushed,
// renamed over it, and the directory flushed, so a crash leaves the old or the
// new content. Creates the directory when missing. Errors are in
// "NSPOSIXErrorDomain" with the errno value as code.
Status writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// Renames `file` to "<file>.corrupt-<UTC time>", adding "-2", "-3"... rather
// than replacing anything; answers where it went.
Result<std::filesystem::path> moveFileAside(const std::filesystem::path& file);

} // namespace foundation
