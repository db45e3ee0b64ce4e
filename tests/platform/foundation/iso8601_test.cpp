/*
 * Exercises the ISO 8601 formatter in both directions through explicitly configured instances.
 * Table-driven suites give dateFromString strings that must give an exact instant or be refused.
 * The first table is the strict internet date-time form with a required fraction; the second
 * covers other option sets such as compact, full date, week date, ordinal date and time only.
 * stringFromDate is checked against expected text, including empty output for instants it cannot
 * write. A round trip with an hour's offset checks that whole milliseconds survive formatting and
 * parsing back.
 */
#include "platform/foundation/iso8601.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace foundation {
namespace {

using Options = ISO8601DateFormatter::Options;

// 2025-06-01T18:30:00Z
constexpr double kJuneFirst = 1748802600;
// Internet date-time plus fractional seconds: the form of the strict parse table, where a missing
// fraction is a refusal.
const Options kInternetWithFraction = Options::withInternetDateTime | Options::withFractionalSeconds;

// The offset defaults to zero, so formatted output is written in UTC and ends in Z unless a case
// passes another offset.
ISO8601DateFormatter formatter(Options options, int secondsFromGMT = 0)
{
    ISO8601DateFormatter result;
    result.formatOptions = options;
    result.timeZoneSecondsFromGMT = secondsFromGMT;
    return result;
}

TEST(ISO8601OptionsTest, CarryThePlatformValues)
{
    // The combined raw value is pinned so these flag bits stay equal to the platform's; the
    // default formatter must also start with the internet date-time set.
    EXPECT_EQ(kInternetWithFraction.rawValue, 3955u);
    EXPECT_EQ((Options::withFullDate | Options::withTime | Options::withColonSeparatorInTime |
               Options::withTimeZone | Options::withColonSeparatorInTimeZone),
              Options::withInternetDateTime);
    EXPECT_EQ(ISO8601DateFormatter().formatOptions, Options::withInternetDateTime);
}

struct ParseCase {
    const char* text;
    std::optional<double> expected; // seconds since 1970; none: refused
};

class InternetDateTimeWithFraction : public ::testing::TestWithParam<ParseCase> {};

TEST_P(InternetDateTimeWithFraction, ParsesOnlyTheAcceptedForm)
{
    const ParseCase& c = GetParam();
    // The formatter's own offset is always zero here, so the zone written in the text alone
    // decides the instant.
    std::optional<Date> date = formatter(kInternetWithFraction).dateFromString(c.text);
    if (!c.expected) {
        // The streamed message is built only when the expectation fails, that is when date holds a
        // value, so the dereference only happens on an accepted string.
        EXPECT_FALSE(date) << c.text << " gave " << date->secondsSince1970;
        return;
    }
    ASSERT_TRUE(date) << c.text;
    // A microsecond's tolerance absorbs rounding: 1748802600.123456789 cannot be held exactly in a
    // double.
    EXPECT_NEAR(date->secondsSince1970, *c.expected, 1e-6) << c.text;
}

// Worked examples: 00:00 on 2 June at +05:30 is 18:30 UTC on 1 June, so it equals kJuneFirst.
// 23:59:59.999 is 5 h 29 min 59.999 s past 18:30, which is the offset added to kJuneFirst.
INSTANTIATE_TEST_SUITE_P(
    Table, InternetDateTimeWithFraction,
    ::testing::Values(
        // Zones: UTC and offsets on either side, all the same instant.
        ParseCase{"2025-06-01T18:30:00.000Z", kJuneFirst}, ParseCase{"2025-06-01T20:30:00.000+02:00", kJuneFirst},
        ParseCase{"2025-06-01T16:00:00.000-02:30", kJuneFirst}, ParseCase{"2025-06-02T00:00:00.000+05:30", kJuneFirst},
        ParseCase{"2025-06-01T18:30:00.000+00:00", kJuneFirst}, ParseCase{"2025-06-01T18:30:00.000-00:00", kJuneFirst},
        // Fractions of one to nine digits.
        ParseCase{"2025-06-01T18:30:00.5Z", kJuneFirst + 0.5}, ParseCase{"2025-06-01T18:30:00.25Z", kJuneFirst + 0.25},
        ParseCase{"2025-06-01T18:30:00.123456789Z", kJuneFirst + 0.123456789},
        // Leap days, the edges of the day and the year, before 1970.
        ParseCase{"2024-02-29T00:00:00.000Z", 1709164800}, ParseCase{"2000-02-29T00:00:00.000Z", 951782400},
        ParseCase{"2025-06-01T23:59:59.999Z", kJuneFirst + 5 * 3600 + 29 * 60 + 59.999},
        ParseCase{"1969-12-31T23:59:59.500Z", -0.5}, ParseCase{"0001-01-01T00:00:00.000Z", -62135596800},
        // Missing parts.
        ParseCase{"2025-06-01T18:30:00Z", std::nullopt}, ParseCase{"2025-06-01", std::nullopt},
        ParseCase{"2025-06-01T18:30:00.000", std::nullopt}, ParseCase{"2025-06-01T18:30:00.Z", std::nullopt},
        ParseCase{"2025-06-01T18:30.000Z", std::nullopt}, ParseCase{"", std::nullopt}, ParseCase{"   ", std::nullopt},
        // Ranges.
        ParseCase{"2025-13-01T18:30:00.000Z", std::nullopt}, ParseCase{"2025-00-01T18:30:00.000Z", std::nullopt},
        ParseCase{"2025-06-00T18:30:00.000Z", std::nullopt}, ParseCase{"2025-04-31T18:30:00.000Z", std::nullopt},
        ParseCase{"2025-02-29T18:30:00.000Z", std::nullopt}, ParseCase{"1900-02-29T18:30:00.000Z", std::nullopt},
        ParseCase{"2025-06-01T24:00:00.000Z", std::nullopt}, ParseCase{"2025-06-01T18:60:00.000Z", std::nullopt},
        ParseCase{"2025-06-01T18:30:60.000Z", std::nullopt}, ParseCase{"2025-06-01T18:30:00.000+24:00", std::nullopt},
        ParseCase{"2025-06-01T18:30:00.000+02:60", std::nullopt},
        // Digit counts and characters.
        ParseCase{"2025-6-01T18:30:00.000Z", std::nullopt}, ParseCase{"25-06-01T18:30:00.000Z", std::nullopt},
        ParseCase{"02025-06-01T18:30:00.000Z", std::nullopt}, ParseCase{"2025-06-01T8:30:00.000Z", std::nullopt},
        ParseCase{"2025-06-01T18:30:00.1234567890Z", std::nullopt},
        ParseCase{"2025-06-01T18:30:00.000+0200", std::nullopt}, ParseCase{"2025-06-01T18:30:00.000+02", std::nullopt},
        ParseCase{"2025-06-01t18:30:00.000Z", std::nullopt}, ParseCase{"2025-06-01T18:30:00.000z", std::nullopt},
        ParseCase{"2025-06-01 18:30:00.000Z", std::nullopt}, ParseCase{"2025-06-01T18:30:00,000Z", std::nullopt},
        ParseCase{" 2025-06-01T18:30:00.000Z", std::nullopt}, ParseCase{"2025-06-01T18:30:00.000Z ", std::nullopt},
        ParseCase{"+2025-06-01T18:30:00.000Z", std::nullopt}, ParseCase{"2025-06-01T18:30:00.000ZZ", std::nullopt},
        ParseCase{"2025-06-01T18:30:00.000Z\n", std::nullopt}));

struct OptionsCase {
    Options options;
    const char* text;
    std::optional<double> expected;
};

class OtherOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(OtherOptions, FollowTheSelectedFields)
{
    const OptionsCase& c = GetParam();
    std::optional<Date> date = formatter(c.options).dateFromString(c.text);
    // Acceptance is asserted first, so a wrong accept or refusal stops the case before any value
    // is compared.
    ASSERT_EQ(date.has_value(), c.expected.has_value()) << c.text;
    if (date) {
        // EXPECT_DOUBLE_EQ is strict enough because none of these forms carries a fraction.
        EXPECT_DOUBLE_EQ(date->secondsSince1970, *c.expected) << c.text;
    }
}

const Options kFullDate = Options::withFullDate;
// Year, ISO week number and weekday: 2025-W22-7 is the seventh day of week 22, which the table
// expects to be 1 June 2025.
const Options kWeekDate =
    Options::withYear | Options::withWeekOfYear | Options::withDay | Options::withDashSeparatorInDate;
// Year and day of the year: 31+28+31+30+31 = 151 days end in May, so day 152 is 1 June 2025.
const Options kOrdinalDate = Options::withYear | Options::withDay | Options::withDashSeparatorInDate;
const Options kCompact =
    Options::withYear | Options::withMonth | Options::withDay | Options::withTime | Options::withTimeZone;
// Taking 18.5 hours off 18:30 UTC gives midnight UTC of the same day, the instant that the
// date-only forms parse to.
const double kJuneFirstMidnight = kJuneFirst - 18.5 * 3600;

// Each option set accepts only its own layout. The fractionless internet form refuses a fraction,
// and the compact form refuses separators. 2025 has no week 53 while 2020 does, and day 366 exists
// only in the leap year 2024. For compact +0200, 18:30 local is 16:30 UTC, kJuneFirst minus 7200.
INSTANTIATE_TEST_SUITE_P(
    Table, OtherOptions,
    ::testing::Values(
        OptionsCase{Options::withInternetDateTime, "2025-06-01T18:30:00Z", kJuneFirst},
        OptionsCase{Options::withInternetDateTime, "2025-06-01T18:30:00.000Z", std::nullopt},
        OptionsCase{kFullDate, "2025-06-01", kJuneFirstMidnight},
        OptionsCase{kFullDate, "2025-06-01T00:00:00Z", std::nullopt},
        OptionsCase{kCompact, "20250601T183000Z", kJuneFirst},
        OptionsCase{kCompact, "20250601T183000+0200", kJuneFirst - 7200},
        OptionsCase{kCompact, "2025-06-01T18:30:00Z", std::nullopt},
        OptionsCase{kCompact | Options::withSpaceBetweenDateAndTime, "20250601 183000Z", kJuneFirst},
        OptionsCase{kWeekDate, "2025-W22-7", kJuneFirstMidnight},
        OptionsCase{kWeekDate, "2020-W53-7", 1609632000}, // 2021-01-03
        OptionsCase{kWeekDate, "2025-W53-1", std::nullopt},
        OptionsCase{kWeekDate, "2025-W22-8", std::nullopt},
        OptionsCase{kOrdinalDate, "2025-152", kJuneFirstMidnight},
        OptionsCase{kOrdinalDate, "2025-366", std::nullopt},
        OptionsCase{kOrdinalDate, "2024-366", 1735603200}, // 2024-12-31
        OptionsCase{Options::withFullTime, "18:30:00Z", 18.5 * 3600},
        OptionsCase{Options::withFullTime, "18:30:00", std::nullopt}));

TEST(ISO8601FormattingTest, WritesTheSelectedFields)
{
    struct Case {
        Options options;
        double seconds;
        int secondsFromGMT;
        const char* expected;
    };
    // Fractions are cut to milliseconds, not rounded: .9999 writes .999, and -0.0005 falls in the
    // last millisecond of 1969. An offset of -9000 is minus two and a half hours, so 18:30 UTC
    // writes 16:00-02:30. NaN, infinity and 1e15 seconds write an empty string.
    const Case cases[] = {
        {kInternetWithFraction, kJuneFirst + 0.5, 0, "2025-06-01T18:30:00.500Z"},
        {kInternetWithFraction, kJuneFirst + 0.9999, 0, "2025-06-01T18:30:00.999Z"},
        {kInternetWithFraction, -0.0005, 0, "1969-12-31T23:59:59.999Z"},
        {kInternetWithFraction, kJuneFirst, 7200, "2025-06-01T20:30:00.000+02:00"},
        {kInternetWithFraction, kJuneFirst, -9000, "2025-06-01T16:00:00.000-02:30"},
        {Options::withInternetDateTime, kJuneFirst + 0.75, 0, "2025-06-01T18:30:00Z"},
        {kCompact, kJuneFirst, 7200, "20250601T203000+0200"},
        {kFullDate, kJuneFirst, 0, "2025-06-01"},
        {kWeekDate, kJuneFirst, 0, "2025-W22-7"},
        {kWeekDate, 1609632000, 0, "2020-W53-7"},
        {kOrdinalDate, kJuneFirst, 0, "2025-152"},
        {kInternetWithFraction, std::numeric_limits<double>::quiet_NaN(), 0, ""},
        {kInternetWithFraction, std::numeric_limits<double>::infinity(), 0, ""},
        {kInternetWithFraction, 1e15, 0, ""},
    };
    for (const Case& c : cases) {
        // Cases are not traced one by one, so the seconds and raw options are streamed to tell a
        // failing row apart.
        EXPECT_EQ(formatter(c.options, c.secondsFromGMT).stringFromDate(Date{c.seconds}), c.expected)
            << c.seconds << " with options " << c.options.rawValue;
    }
}

TEST(ISO8601FormattingTest, RoundTripsWholeMilliseconds)
{
    // At +01:00 the text is local time, and parsing must undo the offset to find the same instant.
    const ISO8601DateFormatter withFraction = formatter(kInternetWithFraction, 3600);
    // Every value is a whole number of milliseconds, since only three fractional digits are
    // written. The last one formats at +01:00 as 23:59:59.500 on the last day of 9999.
    for (double seconds : {kJuneFirst + 0.125, -86400.25, 0.0, 253402297199.5 /* 9999-12-31T22:59:59.500Z */}) {
        const std::string text = withFraction.stringFromDate(Date{seconds});
        std::optional<Date> back = withFraction.dateFromString(text);
        ASSERT_TRUE(back) << text;
        EXPECT_NEAR(back->secondsSince1970, seconds, 1e-6) << text;
    }
}

} // namespace
} // namespace foundation
