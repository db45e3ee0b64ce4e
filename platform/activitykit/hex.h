#pragma once
// Push tokens as text: two lowercase hexadecimal digits per byte, no separators.
//
// Threading: free functions on values.

#include "platform/foundation/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace activitykit {

std::string hexEncode(const foundation::Bytes& bytes);
// Digits of either case, two per byte; none for an odd count or another character.
std::optional<foundation::Bytes> hexDecode(std::string_view text);

} // namespace activitykit
