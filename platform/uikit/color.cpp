/*
 * Builds colours from components; the public constructor passes an empty system name, so under the
 * defaulted equality a plain colour never equals systemBackgroundColor, which carries its name
 * with white components.
 */
#include "platform/uikit/color.h"

namespace uikit {

UIColor::UIColor(double red, double green, double blue, double alpha) : UIColor({}, red, green, blue, alpha)
{
}

UIColor::UIColor(std::string_view systemName, double red, double green, double blue, double alpha)
    : red_(red)
    , green_(green)
    , blue_(blue)
    , alpha_(alpha)
    , systemName_(systemName)
{
}

UIColor UIColor::whiteColor()
{
    return {1, 1, 1, 1};
}

UIColor UIColor::blackColor()
{
    return {0, 0, 0, 1};
}

UIColor UIColor::clearColor()
{
    return {0, 0, 0, 0};
}

UIColor UIColor::systemBackgroundColor()
{
    return {"systemBackgroundColor", 1, 1, 1, 1};
}

} // namespace uikit
