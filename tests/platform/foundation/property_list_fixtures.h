#pragma once
// Binary property lists made by hand, for values the writer never produces.

#include "platform/foundation/property_list.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace testing_support {

inline std::string bigEndian(std::uint64_t v, int width)
{
    std::string out;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out += static_cast<char>(v >> shift & 0xFF);
    return out;
}

// A binary list {"a": "x", "k": <date>, "z": 1} holding any double as the date,
// even one the writer refuses: written with a placeholder, then patched.
inline std::string binaryDictionaryWithDate(double secondsSince1970)
{
    constexpr double kPlaceholder = 1234.5;
    constexpr double kSecondsFrom1970To2001 = 978307200;
    const foundation::Dictionary list = {{"a", "x"}, {"k", foundation::Date{kPlaceholder}}, {"z", 1}};
    std::string bytes = foundation::toPropertyList(list, foundation::PropertyListFormat::Binary).value();
    const std::string placeholder = bigEndian(std::bit_cast<std::uint64_t>(kPlaceholder - kSecondsFrom1970To2001), 8);
    const std::size_t at = bytes.find("\x33" + placeholder); // the date marker, then the double
    EXPECT_NE(at, std::string::npos);
    const double secondsSince2001 = secondsSince1970 - kSecondsFrom1970To2001;
    return bytes.replace(at + 1, 8, bigEndian(std::bit_cast<std::uint64_t>(secondsSince2001), 8));
}

} // namespace testing_support
