#pragma once
// View properties as a view manager declares them: a name, the declared type
// text and the view's setter. The runtime converts the script's value to the
// declared type and calls the setter on the main thread:
//
//   type text                setter parameter                      accepts (null: absent)
//   "NSString"               std::optional<std::string>            a string; a number as its text
//   "NSNumber"               std::optional<double>                 a number; a boolean; a numeric string
//   "BOOL"                   bool (null: false)                    a boolean; a number; "true", "false"
//   "NSArray"                std::optional<foundation::Array>      an array
//   "NSArray<NSArray>"       std::optional<foundation::Array>      an array of arrays
//   "NSArray<NSDictionary>"  std::optional<foundation::Array>      an array of objects
//   "NSDictionary"           std::optional<foundation::Dictionary> an object
//   "RCTDirectEventBlock"    DirectEventBlock (null: empty)        a function
//
//   runtime::viewProperty("adSizes", "NSArray<NSArray>", &BannerView::setAdSizes)
//
// Threading: declarations are plain values; a setter runs on the main thread.

#include "platform/foundation/value.h"
#include "platform/runtime/views/direct_event_block.h"
#include "platform/uikit/view.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>

namespace runtime {

enum class PropertyType { String, Number, Boolean, Array, ArrayOfArrays, ArrayOfDictionaries, Dictionary, DirectEvent };

// The type a declared type text names; none for a text the runtime does not know.
std::optional<PropertyType> propertyTypeNamed(std::string_view typeText);

using PropertyValue = std::variant<std::optional<std::string>, std::optional<double>, bool,
                                   std::optional<foundation::Array>, std::optional<foundation::Dictionary>,
                                   DirectEventBlock>;

// The setter parameter a property of `type` takes (one of PropertyValue's alternatives).
std::type_index parameterTypeOf(PropertyType type);

struct ViewProperty {
    std::string name;
    std::string typeText;
    std::type_index parameterType;
    // Calls the setter; false when `view` is not of the setter's class.
    std::function<bool(uikit::UIView& view, PropertyValue value)> set;
};

template <class View, class Param>
ViewProperty viewProperty(std::string name, std::string typeText, void (View::*setter)(Param))
{
    using P = std::remove_cvref_t<Param>;
    static_assert(std::is_base_of_v<uikit::UIView, View>, "a view property belongs to a uikit::UIView");
    static_assert(
        []<class... A>(std::variant<A...>*) { return (std::is_same_v<P, A> || ...); }(
            static_cast<PropertyValue*>(nullptr)),
        "the setter's parameter must be one of the types of PropertyValue");
    return ViewProperty{std::move(name), std::move(typeText), typeid(P),
                        [setter](uikit::UIView& view, PropertyValue value) {
                            auto* target = dynamic_cast<View*>(&view);
                            if (!target)
                                return false;
                            (target->*setter)(std::get<P>(std::move(value)));
                            return true;
                        }};
}

// A property as the script hands it over: a value, the callback made for a
// function, or the reason the value could not be taken from the script at all.
struct UnconvertibleValue {
    std::string reason;
};
struct ScriptProperty {
    std::string name;
    std::variant<foundation::Value, DirectEventBlock, UnconvertibleValue> value;
};

// The property's value as `type`, or the reason it does not convert ("it is a string").
std::variant<PropertyValue, std::string> convertProperty(PropertyType type, const ScriptProperty& property);

} // namespace runtime
