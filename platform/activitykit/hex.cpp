/*
 * Converts push tokens between bytes and text, with two hexadecimal digits per byte and the high
 * half first.
 */
#include "platform/activitykit/hex.h"

namespace activitykit {
namespace {

// Gives 0 to 15 for a digit of either case, or -1 for any other character, which hexDecode treats
// as failure.
int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string hexEncode(const foundation::Bytes& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.data.size() * 2);
    for (std::uint8_t byte : bytes.data) {
        // The high half of the byte comes first: byte 0xA5 gives 'a' and then '5'.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::optional<foundation::Bytes> hexDecode(std::string_view text)
{
    // An odd length cannot form whole bytes.
    if (text.size() % 2 != 0)
        return std::nullopt;
    foundation::Bytes bytes;
    bytes.data.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digitValue(text[i]);
        const int low = digitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For example, "a5" gives high 10 and low 5, so the byte is 10 << 4 | 5 = 165.
        bytes.data.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

} // namespace activitykit
