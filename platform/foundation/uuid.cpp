/*
 * Converts between the 16 stored bytes and the text form with libuuid; only text of exactly 36
 * characters reaches the parser.
 */
#include "platform/foundation/uuid.h"

#include <uuid/uuid.h>

namespace foundation {

std::optional<UUID> UUID::parse(std::string_view text)
{
    constexpr std::size_t kTextLength = 36;
    if (text.size() != kTextLength)
        return std::nullopt;
    const std::string terminated(text); // the parser reads a C string
    UUID uuid;
    if (uuid_parse(terminated.c_str(), uuid.bytes_.data()) != 0)
        return std::nullopt;
    return uuid;
}

std::string UUID::uuidString() const
{
    // 36 characters plus the terminating null that the library writes.
    char text[37];
    uuid_unparse_upper(bytes_.data(), text);
    return text;
}

} // namespace foundation
