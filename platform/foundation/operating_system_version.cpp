/*
 * Parses one to three dot-separated runs of decimal digits into a version and fills the missing
 * parts with zero. Any other character, an empty part, a trailing dot as in "17.", a fourth part,
 * or a number that overflows 64 bits gives no version.
 */
#include "platform/foundation/operating_system_version.h"

#include <charconv>

namespace foundation {

std::optional<OperatingSystemVersion> OperatingSystemVersion::parse(std::string_view text)
{
    std::int64_t parts[3] = {0, 0, 0};
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    for (int index = 0; index < 3; ++index) {
        // from_chars would take a leading "-"; a version part is digits only.
        if (cursor == end || *cursor < '0' || *cursor > '9')
            return std::nullopt;
        auto [next, error] = std::from_chars(cursor, end, parts[index]);
        if (error != std::errc())
            return std::nullopt;
        cursor = next;
        if (cursor == end)
            return OperatingSystemVersion{parts[0], parts[1], parts[2]};
        if (*cursor != '.')
            return std::nullopt;
        ++cursor;
    }
    return std::nullopt;
}

} // namespace foundation
