#pragma once
// A universally unique identifier, as the phone's NSUUID holds it: 16 bytes,
// read from and written as the 36-character text form.
//
// Threading: a plain value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class UUID {
public:
    // Hexadecimal digits of either case in groups of 8-4-4-4-12, joined by
    // hyphens; none for anything else.
    static std::optional<UUID> parse(std::string_view text);

    // The text form with upper-case digits, as the phone writes it.
    std::string uuidString() const;

    friend bool operator==(const UUID&, const UUID&) = default;

private:
    UUID() = default;

    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace foundation
