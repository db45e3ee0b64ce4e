#pragma once
// Data as Base64 text: the standard alphabet of RFC 4648, padded to a multiple
// of four characters, no line breaks (what the phone's data gives for
// base64EncodedString and takes in initWithBase64EncodedString).
//
// Threading: free functions on values.

#include "platform/foundation/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

std::string base64Encode(const Bytes& bytes);
// None for a character outside the alphabet, missing or misplaced padding.
// Blanks and line breaks between the characters are skipped, as in wrapped text.
std::optional<Bytes> base64Decode(std::string_view text);

} // namespace foundation
