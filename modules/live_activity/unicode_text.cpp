#include "modules/live_activity/unicode_text.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace parvoxen {
namespace {

// ASCII is its own NFC: most ids and JSON texts skip ICU entirely.
bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string canonicalText(std::string_view text)
{
    // ICU measures texts in 32 bits; longer ones keep their bytes.
    if (isAscii(text) || text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string normalized;
    icu::StringByteSink<std::string> sink(&normalized, static_cast<int32_t>(text.size()));
    nfc->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
    return U_SUCCESS(status) ? normalized : std::string(text);
}

bool canonicallyEqual(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    if (isAscii(a) && isAscii(b))
        return false;
    return canonicalText(a) == canonicalText(b);
}

std::strong_ordering compareCanonically(std::string_view a, std::string_view b)
{
    const std::string left = canonicalText(a);
    const std::string right = canonicalText(b);
    // char_traits<char> compares bytes as unsigned, which is scalar order for UTF-8.
    return left.compare(right) <=> 0;
}

} // namespace parvoxen
