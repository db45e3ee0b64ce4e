#pragma once
// The SHA-256 digest of data, as 64 lowercase hexadecimal digits: how the
// device log names bytes it does not copy.
//
// Threading: a free function on values.

#include "platform/foundation/value.h"

#include <string>

namespace foundation {

std::string sha256Hex(const Bytes& bytes);

} // namespace foundation
