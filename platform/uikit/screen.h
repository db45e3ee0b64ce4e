#pragma once
// The device's screen. Its size comes from the current device's profile
// ("screenWidth", "screenHeight", in points), read on every call, so a device
// installed later is seen at once.
//
// Threading: any thread (it only reads the device's immutable profile).

#include "platform/uikit/geometry.h"

namespace uikit {

class UIScreen {
public:
    static const UIScreen& mainScreen();

    // The whole screen, at the origin.
    CGRect bounds() const;

private:
    UIScreen() = default;
};

} // namespace uikit
