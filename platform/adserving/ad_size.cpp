/*
 * Converts between ad sizes and point sizes unchanged, and prints an ad size as its width and
 * height joined by "x".
 */
#include "platform/adserving/ad_size.h"

#include <charconv>

namespace adserving {
namespace {

std::string shortestText(double number)
{
    char buffer[32];
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // double, so 50.0 gives "50" and 320.5 gives "320.5"; 32 bytes holds any double written this
    // way.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

} // namespace

AdSize adSizeFromCGSize(uikit::CGSize size)
{
    return AdSize{size};
}

uikit::CGSize cgSizeFromAdSize(const AdSize& adSize)
{
    return adSize.size;
}

std::string stringFromAdSize(const AdSize& adSize)
{
    return shortestText(adSize.size.width) + "x" + shortestText(adSize.size.height);
}

} // namespace adserving
