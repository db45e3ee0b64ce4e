#pragma once
// Text compared as the platform compares it: canonically equivalent texts
// (the same characters, composed or decomposed) are equal, and texts order by
// their Unicode scalar values after canonical composition (NFC).
//
// NFC is computed with ICU. Bytes that are not UTF-8 pass through unchanged,
// so such texts compare by their bytes.
//
// Threading: free functions on values; any thread.

#include <compare>
#include <string>
#include <string_view>

namespace parvoxen {

// The NFC form of UTF-8 text.
std::string canonicalText(std::string_view text);

bool canonicallyEqual(std::string_view a, std::string_view b);

// Lexicographic by scalar values after NFC. Byte order of UTF-8 is scalar
// order, so comparing NFC bytes is enough.
std::strong_ordering compareCanonically(std::string_view a, std::string_view b);

} // namespace parvoxen
