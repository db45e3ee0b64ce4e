#pragma once
// Reading a URL's whole contents into bytes (the phone's dataWithContentsOfURL:
// with no reading options). Two kinds of URL can be read:
//   file:  the file at the URL's path, through readFile with FileKind::Media;
//          the host must be empty or "localhost" and the path absolute
//   data:  the data after the first comma (RFC 2397), percent-decoded, then
//          Base64-decoded when the part before the comma ends in ";base64";
//          the media type is not looked at, and a fragment is dropped
// Anything else fails with an Error whose description says what to give instead.
// A file that cannot be read fails with readFile's error (NSPOSIXErrorDomain:
// the path and the reason); the rest in kCocoaErrorDomain:
// kFileReadUnsupportedSchemeError for another scheme,
// kFileReadInvalidFileNameError for a file URL that names no file here, and
// kFileReadCorruptFileError for a data URL without a comma or with bad Base64.
//
// Threading: a free function on values, any thread. It reads on the caller's thread.

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

namespace foundation {

Result<Bytes> dataWithContentsOfURL(const URL& url);

} // namespace foundation
