/*
 * Both public escapers share one loop that decodes UTF-8 with ICU and copies each well-formed
 * character unchanged. It writes every byte of an ill-formed sequence as a hexadecimal escape. The
 * terminal variant also gives backslash, line feed, carriage return and tab their short escapes,
 * and hex-escapes the bytes of control characters.
 */
#include "platform/foundation/escaped_text.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace foundation {
namespace {

void appendHexEscape(std::string& out, std::uint8_t byte)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    // The high nibble comes first, then the low one: byte 0xC3 becomes "\xC3".
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

// Only called for well-formed code points, because the caller tests c >= 0 first.
bool isControl(UChar32 c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string escaping(std::string_view text, bool forTerminal)
{
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t next = 0;
    while (next < text.size()) {
        const std::size_t start = next;
        UChar32 c;
        // Steps over one character, or over the longest start of one that is ill-formed (c < 0).
        U8_NEXT(bytes, next, text.size(), c);
        if (c >= 0 && forTerminal) {
            switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
            }
        }
        if (c >= 0 && !(forTerminal && isControl(c))) {
            out.append(text, start, next - start);
            continue;
        }
        // Reached for an ill-formed sequence or, on a terminal, a control character, so a control
        // such as U+0085 (two bytes) becomes "\xC2\x85".
        for (std::size_t byte = start; byte < next; ++byte)
            appendHexEscape(out, bytes[byte]);
    }
    return out;
}

} // namespace

std::string escapingInvalidUtf8(std::string_view text)
{
    return escaping(text, false);
}

std::string escapingForTerminal(std::string_view text)
{
    return escaping(text, true);
}

} // namespace foundation
