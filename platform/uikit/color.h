#pragma once
// A colour: red, green, blue and alpha in the sRGB space (components may leave
// 0...1, as extended sRGB allows). System colours carry their name: they are
// distinct colours, never equal to a plain colour with the same components,
// and resolve here to their light-appearance components.
//
// A plain value; any thread.

#include <string>
#include <string_view>

namespace uikit {

class UIColor {
public:
    UIColor(double red, double green, double blue, double alpha);

    static UIColor whiteColor();
    static UIColor blackColor();
    static UIColor clearColor();
    // The background of the system's screens; white in the light appearance.
    static UIColor systemBackgroundColor();

    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    double alpha() const { return alpha_; }
    // The system colour's name; empty for a plain colour.
    const std::string& systemName() const { return systemName_; }

    friend bool operator==(const UIColor&, const UIColor&) = default;

private:
    UIColor(std::string_view systemName, double red, double green, double blue, double alpha);

    double red_;
    double green_;
    double blue_;
    double alpha_;
    std::string systemName_;
};

} // namespace uikit
