/*
 * Decodes only the "staleDate" member of the script's JSON through PartialLiveActivityState and
 * turns it into a date. The keyed decoder ignores every other member. parseStaleDate maps a failed
 * decode or a missing member to none, and maps any text that the ISO 8601 formatter rejects to the
 * current time.
 */
#include "modules/live_activity/stale_date.h"

#include "platform/foundation/iso8601.h"

#include <utility>

namespace parvoxen {

std::string_view PartialLiveActivityState::stringValue(CodingKeys key)
{
    switch (key) {
    case CodingKeys::staleDate:
        return "staleDate";
    }
    return {};
}

std::optional<PartialLiveActivityState::CodingKeys> PartialLiveActivityState::codingKey(std::string_view text)
{
    if (text == stringValue(CodingKeys::staleDate))
        return CodingKeys::staleDate;
    return std::nullopt;
}

foundation::Result<PartialLiveActivityState> PartialLiveActivityState::decode(const foundation::Decoder& decoder)
{
    foundation::Result<foundation::KeyedDecodingContainer> container = decoder.container();
    if (!container)
        return container.error();
    foundation::Result<std::optional<std::string>> staleDate =
        container.value().decodeIfPresent<std::string>(stringValue(CodingKeys::staleDate));
    if (!staleDate)
        return staleDate.error();
    return PartialLiveActivityState{std::move(staleDate).value()};
}

void PartialLiveActivityState::encode(foundation::Encoder& encoder) const
{
    encoder.container().encodeIfPresent(staleDate, std::string(stringValue(CodingKeys::staleDate)));
}

std::optional<foundation::Date> parseStaleDate(std::string_view contentText)
{
    foundation::Result<PartialLiveActivityState> partial =
        foundation::JSONDecoder().decode<PartialLiveActivityState>(contentText);
    // A decode failure, such as text that is not JSON or a "staleDate" holding a number, gives
    // none rather than now.
    if (!partial || !partial.value().staleDate)
        return std::nullopt;
    const std::string& text = *partial.value().staleDate;
    // Empty text counts as stale at once, the same as unparsable text below.
    if (text.empty())
        return foundation::Date::now();
    foundation::ISO8601DateFormatter formatter;
    // Together the two options require a full date-time with a fraction of the second and a zone.
    // Text without the fraction fails here and falls back to now.
    formatter.formatOptions = foundation::ISO8601DateFormatter::Options::withInternetDateTime |
                              foundation::ISO8601DateFormatter::Options::withFractionalSeconds;
    return formatter.dateFromString(text).value_or(foundation::Date::now());
}

} // namespace parvoxen
