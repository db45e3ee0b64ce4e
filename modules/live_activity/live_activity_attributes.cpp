/*
 * Implements coding, equality and hashing for the Live Activity attributes and their content
 * state. The state's single coding key maps to the text "data", and decode and encode both go
 * through that mapping. Equality and hashing both work on the canonical (NFC) form of `data`, so
 * they agree with each other. The attributes code as an empty object.
 */
#include "modules/live_activity/live_activity_attributes.h"

#include "modules/live_activity/unicode_text.h"

#include <utility>

namespace parvoxen {

using ContentState = LiveActivityAttributes::ContentState;

std::string_view ContentState::stringValue(CodingKeys key)
{
    switch (key) {
    case CodingKeys::data:
        return "data";
    }
    // Reached only for a value outside the enum, which gives the empty text.
    return {};
}

std::optional<ContentState::CodingKeys> ContentState::codingKey(std::string_view text)
{
    if (text == stringValue(CodingKeys::data))
        return CodingKeys::data;
    return std::nullopt;
}

foundation::Result<ContentState> ContentState::decode(const foundation::Decoder& decoder)
{
    foundation::Result<foundation::KeyedDecodingContainer> container = decoder.container();
    if (!container)
        return container.error();
    // A missing, null or non-text member makes the decode fail with that error, and no state is
    // built.
    foundation::Result<std::string> data = container.value().decode<std::string>(stringValue(CodingKeys::data));
    if (!data)
        return data.error();
    return ContentState{std::move(data).value()};
}

void ContentState::encode(foundation::Encoder& encoder) const
{
    encoder.container().encode(data, std::string(stringValue(CodingKeys::data)));
}

bool operator==(const ContentState& a, const ContentState& b)
{
    return canonicallyEqual(a.data, b.data);
}

std::size_t ContentState::hashValue() const
{
    // The hash is taken of the canonical text rather than the raw bytes so that it agrees with
    // operator==. For example, a precomposed "é" and "e" followed by a combining accent hash
    // alike.
    return std::hash<std::string>{}(canonicalText(data));
}

foundation::Result<LiveActivityAttributes> LiveActivityAttributes::decode(const foundation::Decoder&)
{
    return LiveActivityAttributes{};
}

void LiveActivityAttributes::encode(foundation::Encoder& encoder) const
{
    // The container is opened even though nothing goes into it, because opening it is what writes
    // the empty object {}.
    encoder.container();
}

} // namespace parvoxen
