#pragma once
// The one thing the native layer reads from the script's activity JSON: the
// optional top-level member "staleDate", the moment the content goes out of date.
//
//   parseStaleDate(R"({"title":"Bus 12","staleDate":"2025-06-01T18:30:00.000Z"})")
//
// gives that instant. The accepted form is ISO 8601 internet date-time with a
// fraction of the second and a zone ("Z" or "+02:00"). The outcomes:
//   not JSON, not an object, "staleDate" neither text nor null     none
//   no "staleDate", or null                                        none
//   "staleDate" is text that does not parse (empty, blanks, no
//   fraction, no zone, a date alone...)                            now
//   a parsable "staleDate"                                         that date, even if past
// Only the top level is searched and the name must match exactly. Nothing is
// logged or reported; "now" is the device's wall-clock time.
//
// Threading: free function, keeps nothing between calls; any thread.

#include "platform/foundation/coding.h"
#include "platform/foundation/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace parvoxen {

// The decoding view of the script's JSON.
struct PartialLiveActivityState {
    enum class CodingKeys { staleDate };
    static std::string_view stringValue(CodingKeys key);
    // The key named by `text`; none for any other text.
    static std::optional<CodingKeys> codingKey(std::string_view text);

    std::optional<std::string> staleDate;

    // A keyed container; "staleDate" absent or null gives none, text gives the
    // text, any other kind fails with typeMismatch.
    static foundation::Result<PartialLiveActivityState> decode(const foundation::Decoder& decoder);
    // "staleDate" only when present.
    void encode(foundation::Encoder& encoder) const;
};

std::optional<foundation::Date> parseStaleDate(std::string_view contentText);

} // namespace parvoxen
