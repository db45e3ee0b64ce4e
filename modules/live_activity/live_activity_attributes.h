#pragma once
// The attributes and content state of the app's Live Activities.
//
// The attributes carry nothing: every activity of the app has the same ones,
// and all that varies is the content state, whose one member `data` is the
// script's JSON text, kept verbatim (never parsed, trimmed or validated here;
// the widget that draws the activity parses it).
//
// Serialised forms (JSON): the attributes are {}; a content state is
// {"data": "<the script's text as a JSON string>"}.
//
// Threading: plain values, copied between threads, never shared.

#include "platform/foundation/coding.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace parvoxen {

struct LiveActivityAttributes {
    // No members to code.
    enum class CodingKeys {};

    struct ContentState {
        enum class CodingKeys { data };
        static std::string_view stringValue(CodingKeys key);
        // The key named by `text`; none for any other text.
        static std::optional<CodingKeys> codingKey(std::string_view text);

        std::string data;

        // A keyed container with a text member "data": keyNotFound when it is
        // missing, valueNotFound for null, typeMismatch for another kind or a
        // top level that is not an object. Other members are ignored.
        static foundation::Result<ContentState> decode(const foundation::Decoder& decoder);
        // Always writes "data", also when empty.
        void encode(foundation::Encoder& encoder) const;

        // Canonically equivalent texts are equal (Unicode normalisation aside,
        // every character, blank and member order counts).
        friend bool operator==(const ContentState& a, const ContentState& b);
        // Of `data` alone, in its canonical form: equal states hash alike.
        std::size_t hashValue() const;
    };

    // Reads nothing, not even a container: any input gives the attributes.
    static foundation::Result<LiveActivityAttributes> decode(const foundation::Decoder& decoder);
    // An empty keyed container: {}.
    void encode(foundation::Encoder& encoder) const;
};

} // namespace parvoxen

template <>
struct std::hash<parvoxen::LiveActivityAttributes::ContentState> {
    std::size_t operator()(const parvoxen::LiveActivityAttributes::ContentState& state) const
    {
        return state.hashValue();
    }
};
