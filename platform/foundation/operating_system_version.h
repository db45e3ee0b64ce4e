#pragma once
// A version of the operating system: major, minor and patch numbers, ordered.
//
// Threading: a plain value, any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace foundation {

struct OperatingSystemVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    // "17", "17.5" or "17.5.1": one to three decimal numbers; missing ones are 0.
    static std::optional<OperatingSystemVersion> parse(std::string_view text);

    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

} // namespace foundation
