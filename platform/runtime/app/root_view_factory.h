#pragma once
// Makes the root view for a module, as the runtime's mode asks: in bridgeless
// mode a SurfaceRootView of its own, in classic mode whatever the
// createRootViewWithBridge hook answers; then, in either mode, the
// customisation step runs on it. The factory prepares one while it is created,
// with hooks that call back into its delegate.
//
// Threading: main thread only.

#include "platform/foundation/value.h"
#include "platform/runtime/app/bridge.h"
#include "platform/uikit/view.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace runtime {

class RootViewFactory {
public:
    // Each hook may answer null (no view, or nobody left to ask).
    using CreateRootView = std::function<std::shared_ptr<uikit::UIView>(
        const Bridge&, const std::string& moduleName, const std::optional<foundation::Dictionary>& initialProperties)>;
    // Answers false when the step could not run.
    using CustomizeRootView = std::function<bool(uikit::UIView&)>;

    RootViewFactory(bool bridgeless, CreateRootView createRootViewWithBridge, CustomizeRootView customizeRootView);

    // The customised root view; null when a hook failed. `bridge` is used in
    // classic mode only.
    std::shared_ptr<uikit::UIView> viewWithModuleName(const std::string& moduleName,
                                                      const std::optional<foundation::Dictionary>& initialProperties,
                                                      const Bridge& bridge) const;

private:
    bool bridgeless_;
    CreateRootView createRootViewWithBridge_;
    CustomizeRootView customizeRootView_;
};

} // namespace runtime
