#pragma once
// The ad-serving client's debug-options screen for one ad unit: a view
// controller the app presents. Making one records "ad.debugOptions" with the
// ad unit id in the device log; presenting it shows there as every
// presentation does ("presentViewController", class DebugOptionsViewController).
//
// Threading: main thread only, like every view controller.

#include "platform/uikit/view_controller.h"

#include <string>

namespace adserving {

class DebugOptionsViewController : public uikit::UIViewController {
public:
    explicit DebugOptionsViewController(const std::string& adUnitID);
};

} // namespace adserving
