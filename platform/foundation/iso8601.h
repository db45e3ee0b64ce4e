#pragma once
// ISO 8601 dates: text to Date and back, in the form the format options name.
// A hand-written parser: the grammar is a few fixed-width fields, and ICU's
// pattern parser is lenient where this one must not be.
//
// The options select and order the fields, as the platform's formatter does:
//   date: year "YYYY"; month "MM"; week "Www"; day "DD" with a month, the
//         weekday "D" (1 = Monday) with a week, else the ordinal day "DDD";
//         a month is ignored when the week is asked for too; fields joined by
//         "-" with withDashSeparatorInDate
//   "T" between date and time ("Z" and "T" upper case only), or a blank with
//         withSpaceBetweenDateAndTime
//   time: "HH" "MM" "SS", joined by ":" with withColonSeparatorInTime;
//         withFractionalSeconds adds "." and the fraction
//   zone: "Z", or a sign, two-digit hours and minutes, joined by ":" with
//         withColonSeparatorInTimeZone
// Internet date-time with fractional seconds (3955) is 2025-06-01T18:30:00.000Z
// or 2025-06-01T20:30:00.000+02:00.
//
// Parsing is strict: every selected field must be there with exactly its
// digits, in range (month 1-12, a day the month has in that year, hour below
// 24, minutes and seconds below 60, zone hours below 24), and nothing may
// follow. The one leniency: a fraction of 1 to 9 digits. Fields the options
// leave out are taken as 1970-01-01T00:00:00 in timeZoneSecondsFromGMT.
// Formatting writes three fraction digits (truncated) and the zone of
// timeZoneSecondsFromGMT, "Z" for zero; a date outside years 0-9999, or not a
// finite number, formats as the empty text.
//
// Threading: a plain value; const members may be called from any thread.

#include "platform/foundation/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class ISO8601DateFormatter {
public:
    // An option set; raw values are the platform's.
    struct Options {
        std::uint32_t rawValue = 0;

        static const Options withYear;
        static const Options withMonth;
        static const Options withWeekOfYear;
        static const Options withDay;
        static const Options withTime;
        static const Options withTimeZone;
        static const Options withSpaceBetweenDateAndTime;
        static const Options withDashSeparatorInDate;
        static const Options withColonSeparatorInTime;
        static const Options withColonSeparatorInTimeZone;
        static const Options withFractionalSeconds;
        static const Options withFullDate;
        static const Options withFullTime;
        static const Options withInternetDateTime;

        constexpr bool contains(Options other) const { return (rawValue & other.rawValue) == other.rawValue; }
        friend constexpr Options operator|(Options a, Options b) { return Options{a.rawValue | b.rawValue}; }
        friend constexpr bool operator==(Options, Options) = default;
    };

    Options formatOptions;
    // The zone of texts without one, and of formatted texts.
    int timeZoneSecondsFromGMT = 0;

    ISO8601DateFormatter();

    std::optional<Date> dateFromString(std::string_view text) const;
    std::string stringFromDate(Date date) const;
};

inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withYear{1};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withMonth{2};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withWeekOfYear{4};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withDay{16};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withTime{32};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withTimeZone{64};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withSpaceBetweenDateAndTime{128};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withDashSeparatorInDate{256};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withColonSeparatorInTime{512};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withColonSeparatorInTimeZone{1024};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withFractionalSeconds{2048};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withFullDate{275};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withFullTime{1632};
inline constexpr ISO8601DateFormatter::Options ISO8601DateFormatter::Options::withInternetDateTime{1907};

} // namespace foundation
