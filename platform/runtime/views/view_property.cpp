/*
 * Maps declared type texts to PropertyType and converts each ScriptProperty into the PropertyValue
 * alternative a setter of that type takes, or into a short reason for refusing it. A null Value
 * converts to the type's absent value whatever the type. Scalars go through the runtime's
 * dictionary-entry readers, and arrays and dictionaries are checked by value kind and then copied.
 */
#include "platform/runtime/views/view_property.h"

#include "platform/runtime/modules/argument_conversion.h"
#include "platform/runtime/views/dictionary_entry.h"

#include <array>

namespace runtime {

namespace {

using foundation::Value;
using Converted = std::variant<PropertyValue, std::string>;

// Texts are matched whole, so "NSArray<NSArray>" is its own type rather than NSArray, and a text
// not listed here names no type.
constexpr std::array<std::pair<std::string_view, PropertyType>, 8> kTypeTexts{{
    {"NSString", PropertyType::String},
    {"NSNumber", PropertyType::Number},
    {"BOOL", PropertyType::Boolean},
    {"NSArray", PropertyType::Array},
    {"NSArray<NSArray>", PropertyType::ArrayOfArrays},
    {"NSArray<NSDictionary>", PropertyType::ArrayOfDictionaries},
    {"NSDictionary", PropertyType::Dictionary},
    {"RCTDirectEventBlock", PropertyType::DirectEvent},
}};

std::string itIs(const Value& value)
{
    return std::string("it is ") + describeKind(value);
}

// What null sets: the absent value of each type, false for a boolean.
PropertyValue absent(PropertyType type)
{
    // DirectEvent has no case that returns, so it falls to an empty DirectEventBlock after the
    // switch.
    switch (type) {
    case PropertyType::String:
        return std::optional<std::string>();
    case PropertyType::Number:
        return std::optional<double>();
    case PropertyType::Boolean:
        return PropertyValue(std::in_place_type<bool>, false);
    case PropertyType::Array:
    case PropertyType::ArrayOfArrays:
    case PropertyType::ArrayOfDictionaries:
        return std::optional<foundation::Array>();
    case PropertyType::Dictionary:
        return std::optional<foundation::Dictionary>();
    case PropertyType::DirectEvent:
        break;
    }
    return DirectEventBlock();
}

// A scalar through the runtime's dictionary-entry conversions, so that a view
// property reads a value as a module reads the same value from a dictionary.
template <class Read>
Converted scalar(const Value& value, Read read)
{
    // Wraps the value in a one-entry dictionary so the entry readers can be reused; a reader that
    // answers none makes the reason describe the value's kind.
    auto converted = read(foundation::Dictionary{{"value", value}}, "value");
    if (!converted)
        return itIs(value);
    // The Boolean alternative is a plain bool, so that reader's optional is unwrapped; the other
    // readers' optionals are alternatives themselves.
    if constexpr (std::is_same_v<decltype(converted), std::optional<bool>>)
        return PropertyValue(std::in_place_type<bool>, *converted);
    else
        return PropertyValue(std::move(converted));
}

// An array whose elements are all of `kind` (any kind when none is given).
Converted arrayOf(const Value& value, std::optional<Value::Kind> kind)
{
    const foundation::Array* array = value.asArray();
    if (!array)
        return itIs(value);
    if (kind) {
        // Every element is checked, so for ArrayOfArrays the value [[1], {}] is refused as "its
        // element 2 is …".
        for (std::size_t i = 0; i < array->size(); ++i) {
            if ((*array)[i].kind() != *kind)
                return "its element " + std::to_string(i + 1) + " is " + describeKind((*array)[i]);
        }
    }
    return PropertyValue(std::optional<foundation::Array>(*array));
}

} // namespace

std::optional<PropertyType> propertyTypeNamed(std::string_view typeText)
{
    for (const auto& [text, type] : kTypeTexts) {
        if (text == typeText)
            return type;
    }
    return std::nullopt;
}

std::type_index parameterTypeOf(PropertyType type)
{
    // Answers the type of absent(type)'s alternative, so Boolean gives bool and DirectEvent gives
    // DirectEventBlock, matching the typeid that viewProperty records for a setter's parameter.
    return std::visit([](const auto& value) -> std::type_index { return typeid(value); }, absent(type));
}

Converted convertProperty(PropertyType type, const ScriptProperty& property)
{
    // The checks run in this order. A value that never left the script gives its stored reason, a
    // function fits only DirectEvent, and null gives the absent value before the type switch is
    // reached.
    if (const auto* unconvertible = std::get_if<UnconvertibleValue>(&property.value))
        return unconvertible->reason;
    if (const auto* block = std::get_if<DirectEventBlock>(&property.value)) {
        if (type == PropertyType::DirectEvent)
            return PropertyValue(*block);
        return std::string("it is a function");
    }
    const Value& value = std::get<Value>(property.value);
    if (value.isNull())
        return absent(type);
    switch (type) {
    case PropertyType::String:
        return scalar(value, entryText);
    case PropertyType::Number:
        return scalar(value, entryNumber);
    case PropertyType::Boolean:
        return scalar(value, entryBool);
    case PropertyType::Array:
        return arrayOf(value, std::nullopt);
    case PropertyType::ArrayOfArrays:
        return arrayOf(value, Value::Kind::Array);
    case PropertyType::ArrayOfDictionaries:
        return arrayOf(value, Value::Kind::Dictionary);
    case PropertyType::Dictionary:
        if (!value.asDictionary())
            return itIs(value);
        return PropertyValue(std::optional<foundation::Dictionary>(*value.asDictionary()));
    // A value that is neither null nor a function falls through here for a DirectEvent property
    // and is refused below.
    case PropertyType::DirectEvent:
        break;
    }
    return itIs(value);
}

} // namespace runtime
