#pragma once
// A storyboard: the XML file NAME.storyboard in a bundle, describing scenes of
// view controllers. This stand-in reads what launching needs: which controller
// is the initial one (the document element's "initialViewController", naming
// the id of a scene's view controller) and the background colour of that
// controller's view (sRGB components, or the system background colour).
//
// Threading: storyboardWithName may be called from any thread (it only reads a
// file); instantiating controllers is for the main thread.

#include "platform/foundation/bundle.h"
#include "platform/uikit/color.h"
#include "platform/uikit/view_controller.h"

#include <memory>
#include <optional>
#include <string_view>

namespace uikit {

class UIStoryboard {
public:
    // The storyboard NAME.storyboard of `bundle` (null: the main bundle); none
    // when the file is missing, and none with a warning on the system log when
    // it cannot be read or is not a storyboard document.
    static std::optional<UIStoryboard> storyboardWithName(std::string_view name,
                                                          const foundation::Bundle* bundle = nullptr);

    // A new controller for the initial scene, or none when the storyboard names
    // no initial controller that it holds.
    std::shared_ptr<UIViewController> instantiateInitialViewController() const;

private:
    struct InitialScene {
        std::optional<UIColor> viewBackgroundColor;
    };
    explicit UIStoryboard(std::optional<InitialScene> initialScene) : initialScene_(std::move(initialScene)) {}

    std::optional<InitialScene> initialScene_;
};

} // namespace uikit
