#pragma once
// Points, sizes and rectangles in points, as views and screens measure them.
// Plain values; any thread.

#include "platform/foundation/value.h"

namespace uikit {

struct CGPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

// {"x", "y", "width", "height"}: how a rectangle shows in the device log.
inline foundation::Dictionary dictionaryOf(const CGRect& rect)
{
    return {{"x", rect.origin.x}, {"y", rect.origin.y}, {"width", rect.size.width}, {"height", rect.size.height}};
}

} // namespace uikit
