#pragma once
// Ad sizes of the ad-serving client: a banner size in points, made from a width
// and a height, the value object that carries one in a list of valid sizes, and
// the text form the client prints ("320x50").
//
// Threading: plain values and pure functions; any thread.

#include "platform/uikit/geometry.h"

#include <string>

namespace adserving {

struct AdSize {
    uikit::CGSize size;
    friend bool operator==(const AdSize&, const AdSize&) = default;
};

// The ad size of `size` points, as given.
AdSize adSizeFromCGSize(uikit::CGSize size);
// The width and height of `adSize` in points.
uikit::CGSize cgSizeFromAdSize(const AdSize& adSize);
// "WIDTHxHEIGHT", each the shortest decimal text of its number: "320x50", "320.5x50".
std::string stringFromAdSize(const AdSize& adSize);

// The value object that wraps an ad size, as a banner's list of valid sizes holds them.
class AdSizeValue {
public:
    explicit AdSizeValue(AdSize adSize) : adSize_(adSize) {}
    const AdSize& adSize() const { return adSize_; }
    friend bool operator==(const AdSizeValue&, const AdSizeValue&) = default;

private:
    AdSize adSize_;
};

inline AdSizeValue valueForAdSize(AdSize adSize)
{
    return AdSizeValue(adSize);
}

} // namespace adserving
