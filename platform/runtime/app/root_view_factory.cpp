/*
 * Builds a module's root view, either directly as a SurfaceRootView (bridgeless) or through the
 * stored bridge hook. It then passes the view through the customisation hook, and a null view or a
 * false from customisation yields null, so a caller never receives an uncustomised view.
 */
#include "platform/runtime/app/root_view_factory.h"

#include "platform/dispatch/queue.h"
#include "platform/runtime/app/surface_root_view.h"

#include <cassert>

namespace runtime {

RootViewFactory::RootViewFactory(bool bridgeless, CreateRootView createRootViewWithBridge,
                                 CustomizeRootView customizeRootView)
    : bridgeless_(bridgeless)
    , createRootViewWithBridge_(std::move(createRootViewWithBridge))
    , customizeRootView_(std::move(customizeRootView))
{
}

std::shared_ptr<uikit::UIView> RootViewFactory::viewWithModuleName(
    const std::string& moduleName, const std::optional<foundation::Dictionary>& initialProperties,
    const Bridge& bridge) const
{
    assert(dispatch::isMainThread());
    std::shared_ptr<uikit::UIView> view;
    if (bridgeless_)
        view = std::make_shared<SurfaceRootView>();
    else
        view = createRootViewWithBridge_(bridge, moduleName, initialProperties);
    // Short-circuit: customisation is never called on a null view.
    if (!view || !customizeRootView_(*view))
        return nullptr;
    return view;
}

} // namespace runtime
