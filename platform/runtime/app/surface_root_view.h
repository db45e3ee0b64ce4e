#pragma once
// The root view the runtime hosts its surface in when the new renderer is on
// (always in bridgeless mode). It starts with the system background colour and
// has no loading view.
//
// Own it with a shared_ptr (make_shared), like every view. Threading: main
// thread only.

#include "platform/uikit/color.h"
#include "platform/uikit/view.h"

namespace runtime {

class SurfaceRootView : public uikit::UIView {
public:
    SurfaceRootView() { setBackgroundColor(uikit::UIColor::systemBackgroundColor()); }
};

} // namespace runtime
