/*
 * Converts between ISO 8601 text and Date, with the format options choosing which fields appear.
 * Parsing runs one Cursor over the text through parseDate, the date-time separator, parseTime and
 * parseZone in that order; any failure or leftover character yields no date. The day, the seconds
 * into it and the zone offset are then combined into seconds since 1970. Formatting shifts the
 * date into timeZoneSecondsFromGMT and splits it into day and second of day with floor division.
 * It then writes the same fields through appendDate and digits, with DateFields applying the
 * week-over-month rule both ways.
 */
#include "platform/foundation/iso8601.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace foundation {
namespace {

using Options = ISO8601DateFormatter::Options;
using std::chrono::days;
using std::chrono::sys_days;

constexpr std::int64_t kSecondsPerDay = 86400;

// Which date fields the options ask for, with the platform's precedence.
struct DateFields {
    bool year = false;
    bool month = false;
    bool week = false;
    bool day = false;
    bool dash = false;

    // A week hides the month, so with a week the day field is the weekday:
    // withYear|withMonth|withWeekOfYear|withDay reads "2025W235" as week 23, weekday 5.
    explicit DateFields(Options options)
        : year(options.contains(Options::withYear)),
          month(options.contains(Options::withMonth) && !options.contains(Options::withWeekOfYear)),
          week(options.contains(Options::withWeekOfYear)), day(options.contains(Options::withDay)),
          dash(options.contains(Options::withDashSeparatorInDate))
    {
    }

    bool any() const { return year || month || week || day; }
};

// The Monday that starts week 1 of an ISO week-based year: the week holding 4 January.
sys_days firstMondayOfWeekYear(int year)
{
    // For example, 4 January 2025 is a Saturday (ISO weekday 6), so the result steps back 5 days
    // to 30 December 2024.
    const sys_days january4{std::chrono::year{year} / std::chrono::January / 4};
    const unsigned fromMonday = std::chrono::weekday{january4}.iso_encoding() - 1;
    return january4 - days{fromMonday};
}

int weeksInWeekYear(int year)
{
    // Both starts are Mondays, so the span divides evenly into weeks: 30 December 2019 to 4
    // January 2021 is 371 days, giving 2020 53 weeks.
    return static_cast<int>((firstMondayOfWeekYear(year + 1) - firstMondayOfWeekYear(year)).count() / 7);
}

int daysInYear(int year)
{
    return std::chrono::year{year}.is_leap() ? 366 : 365;
}

class Cursor {
public:
    explicit Cursor(std::string_view text)
        : text_(text)
    {
    }

    bool atEnd() const { return position_ == text_.size(); }
    bool peek(char c) const { return position_ < text_.size() && text_[position_] == c; }

    bool take(char c)
    {
        if (!peek(c))
            return false;
        ++position_;
        return true;
    }

    // Exactly `count` decimal digits.
    std::optional<int> number(int count)
    {
        // Digits are consumed as they are read, so a failure leaves the position mid-field; every
        // caller then abandons the whole text.
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (position_ >= text_.size() || text_[position_] < '0' || text_[position_] > '9')
                return std::nullopt;
            value = value * 10 + (text_[position_++] - '0');
        }
        return value;
    }

    // One to nine digits after the full stop, as a fraction of a second.
    std::optional<double> fraction()
    {
        // Each digit adds its place value: "12" gives 0.1 + 0.02 = 0.12, while a tenth digit, or
        // no digit at all, fails.
        double value = 0;
        double scale = 1;
        int count = 0;
        while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
            if (++count > 9)
                return std::nullopt;
            scale /= 10;
            value += (text_[position_++] - '0') * scale;
        }
        if (count == 0)
            return std::nullopt;
        return value;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// The day the date fields name, or none when a field is missing or out of range.
std::optional<sys_days> parseDate(Cursor& in, const DateFields& fields)
{
    int year = 1970;
    bool first = true;
    // The first date field needs no dash; each later one needs it only with
    // withDashSeparatorInDate. Calling the lambda also records that a field has been seen.
    auto separator = [&] {
        bool ok = first || !fields.dash || in.take('-');
        first = false;
        return ok;
    };
    if (fields.year) {
        std::optional<int> value = in.number(4);
        if (!value)
            return std::nullopt;
        year = *value;
        first = false;
    }
    if (fields.week) {
        if (!separator() || !in.take('W'))
            return std::nullopt;
        std::optional<int> week = in.number(2);
        // The bound depends on the week-based year: week 53 is accepted for 2020 but refused for
        // 2025, which has 52. When no year is asked for, 1970 sets it.
        if (!week || *week < 1 || *week > weeksInWeekYear(year))
            return std::nullopt;
        int weekday = 1;
        if (fields.day) {
            std::optional<int> value;
            if (!separator() || !(value = in.number(1)) || *value < 1 || *value > 7)
                return std::nullopt;
            weekday = *value;
        }
        // Returning here means a week never combines with a month or ordinal day; 2025-W01-1 is 30
        // December 2024, in the previous calendar year.
        return firstMondayOfWeekYear(year) + days{(*week - 1) * 7 + (weekday - 1)};
    }
    unsigned month = 1;
    if (fields.month) {
        std::optional<int> value;
        if (!separator() || !(value = in.number(2)) || *value < 1 || *value > 12)
            return std::nullopt;
        month = static_cast<unsigned>(*value);
    }
    // A day without a month is the three-digit ordinal day, checked against the year's length:
    // 2024-366 is 31 December 2024, while 2025-366 is refused.
    if (fields.day && !fields.month) {
        std::optional<int> ordinal;
        if (!separator() || !(ordinal = in.number(3)) || *ordinal < 1 || *ordinal > daysInYear(year))
            return std::nullopt;
        return sys_days{std::chrono::year{year} / std::chrono::January / 1} + days{*ordinal - 1};
    }
    unsigned day = 1;
    if (fields.day) {
        std::optional<int> value;
        if (!separator() || !(value = in.number(2)))
            return std::nullopt;
        day = static_cast<unsigned>(*value);
    }
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
    // This single check covers the day of the month, which was read without a range: it rejects
    // day 0, days past the month's end and 29 February outside leap years (2025-02-29 fails,
    // 2024-02-29 parses).
    if (!date.ok())
        return std::nullopt;
    return sys_days{date};
}

// Seconds into the day, fraction included.
std::optional<double> parseTime(Cursor& in, Options options)
{
    const bool colon = options.contains(Options::withColonSeparatorInTime);
    // Every time field is exactly two digits; hours stop at 23 and minutes and seconds at 59, so a
    // leap second "60" is refused. With the colon option, a colon must sit between each pair.
    std::optional<int> hour = in.number(2);
    if (!hour || *hour > 23 || (colon && !in.take(':')))
        return std::nullopt;
    std::optional<int> minute = in.number(2);
    if (!minute || *minute > 59 || (colon && !in.take(':')))
        return std::nullopt;
    std::optional<int> second = in.number(2);
    if (!second || *second > 59)
        return std::nullopt;
    double seconds = *hour * 3600.0 + *minute * 60.0 + *second;
    // With the option set, the fraction is mandatory: "18:30:00" then fails, while "18:30:00.5"
    // gives 66600.5 seconds.
    if (options.contains(Options::withFractionalSeconds)) {
        if (!in.take('.'))
            return std::nullopt;
        std::optional<double> fraction = in.fraction();
        if (!fraction)
            return std::nullopt;
        seconds += *fraction;
    }
    return seconds;
}

// The zone's offset from UTC in seconds.
std::optional<int> parseZone(Cursor& in, Options options)
{
    // Only an upper-case Z means UTC, and it needs no colon even when withColonSeparatorInTimeZone
    // is set.
    if (in.take('Z'))
        return 0;
    const int sign = in.take('+') ? 1 : in.take('-') ? -1 : 0;
    if (sign == 0)
        return std::nullopt;
    std::optional<int> hours = in.number(2);
    if (!hours || *hours > 23)
        return std::nullopt;
    if (options.contains(Options::withColonSeparatorInTimeZone) && !in.take(':'))
        return std::nullopt;
    std::optional<int> minutes = in.number(2);
    if (!minutes || *minutes > 59)
        return std::nullopt;
    // The minutes take the hour's sign: "-05:30" gives -(18000 + 1800) = -19800.
    return sign * (*hours * 3600 + *minutes * 60);
}

std::string digits(long value, int width)
{
    char text[24];
    // Zero-pads to at least `width` but never cuts: digits(7, 2) is "07", and digits(12345, 4)
    // stays "12345".
    std::snprintf(text, sizeof text, "%0*ld", width, value);
    return text;
}

void appendDate(std::string& out, sys_days date, const DateFields& fields)
{
    const std::chrono::year_month_day ymd{date};
    int year = static_cast<int>(ymd.year());
    bool first = true;
    auto separator = [&] {
        if (!first && fields.dash)
            out += '-';
        first = false;
    };
    // A date can belong to a neighbouring week-based year. 30 December 2024 is on or after the
    // start of 2025's week 1, so it is written 2025-W01-1; early January days before the year's
    // week 1 go back a year. The adjusted year is the one the year field prints.
    if (fields.week) {
        if (date >= firstMondayOfWeekYear(year + 1))
            ++year;
        else if (date < firstMondayOfWeekYear(year))
            --year;
    }
    if (fields.year) {
        out += digits(year, 4);
        first = false;
    }
    if (fields.week) {
        const long sinceWeek1 = (date - firstMondayOfWeekYear(year)).count();
        separator();
        out += 'W' + digits(sinceWeek1 / 7 + 1, 2);
        if (fields.day) {
            separator();
            out += digits(sinceWeek1 % 7 + 1, 1);
        }
        return;
    }
    if (fields.month) {
        separator();
        out += digits(static_cast<unsigned>(ymd.month()), 2);
    }
    if (fields.day) {
        separator();
        if (fields.month)
            out += digits(static_cast<unsigned>(ymd.day()), 2);
        else
            out += digits((date - sys_days{ymd.year() / std::chrono::January / 1}).count() + 1, 3);
    }
}

} // namespace

// Defaults to the internet date-time form, so with the zero offset a date formats like
// 2025-06-01T18:30:00Z.
ISO8601DateFormatter::ISO8601DateFormatter()
    : formatOptions(Options::withInternetDateTime)
{
}

std::optional<Date> ISO8601DateFormatter::dateFromString(std::string_view text) const
{
    const DateFields fields(formatOptions);
    const bool withTime = formatOptions.contains(Options::withTime);
    Cursor in(text);
    sys_days day{std::chrono::year{1970} / std::chrono::January / 1};
    if (fields.any()) {
        std::optional<sys_days> parsed = parseDate(in, fields);
        if (!parsed)
            return std::nullopt;
        day = *parsed;
        // The T or blank is required only between a date and a time; a time alone starts at the
        // first character.
        if (withTime && !in.take(formatOptions.contains(Options::withSpaceBetweenDateAndTime) ? ' ' : 'T'))
            return std::nullopt;
    }
    double seconds = 0;
    if (withTime) {
        std::optional<double> time = parseTime(in, formatOptions);
        if (!time)
            return std::nullopt;
        seconds = *time;
    }
    int offset = timeZoneSecondsFromGMT;
    if (formatOptions.contains(Options::withTimeZone)) {
        std::optional<int> zone = parseZone(in, formatOptions);
        if (!zone)
            return std::nullopt;
        offset = *zone;
    }
    if (!in.atEnd())
        return std::nullopt;
    const double dayStart = static_cast<double>(day.time_since_epoch().count() * kSecondsPerDay);
    // Local seconds minus the offset give UTC: 2025-06-01T20:30:00+02:00 has offset 7200, so it
    // lands on 18:30 UTC.
    return Date{dayStart + seconds - offset};
}

std::string ISO8601DateFormatter::stringFromDate(Date date) const
{
    // Far beyond years 0 to 9999, and safe for the integer arithmetic below.
    constexpr double kLimit = 1e13;
    const double local = date.secondsSince1970 + timeZoneSecondsFromGMT;
    if (!std::isfinite(local) || std::fabs(local) > kLimit)
        return {};
    const auto milliseconds = static_cast<std::int64_t>(std::floor(local * 1000));
    // Floor division in both steps keeps negative times right. For -0.5 s: -500 ms, whole second
    // -1, day -1 (31 December 1969), second of day 86399 and fraction 500, written 23:59:59.500.
    const std::int64_t wholeSeconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
    const std::int64_t dayNumber =
        wholeSeconds >= 0 ? wholeSeconds / kSecondsPerDay : -((-wholeSeconds + kSecondsPerDay - 1) / kSecondsPerDay);
    const sys_days day{days{dayNumber}};
    const int year = static_cast<int>(std::chrono::year_month_day{day}.year());
    // Only four-digit years are written; anything outside 0 to 9999 formats as the empty text.
    if (year < 0 || year > 9999)
        return {};

    std::string out;
    const DateFields fields(formatOptions);
    const bool withTime = formatOptions.contains(Options::withTime);
    if (fields.any()) {
        appendDate(out, day, fields);
        if (withTime)
            out += formatOptions.contains(Options::withSpaceBetweenDateAndTime) ? ' ' : 'T';
    }
    if (withTime) {
        const std::int64_t secondOfDay = wholeSeconds - dayNumber * kSecondsPerDay;
        const char* colon = formatOptions.contains(Options::withColonSeparatorInTime) ? ":" : "";
        out += digits(static_cast<long>(secondOfDay / 3600), 2) + colon +
               digits(static_cast<long>(secondOfDay / 60 % 60), 2) + colon +
               digits(static_cast<long>(secondOfDay % 60), 2);
        if (formatOptions.contains(Options::withFractionalSeconds))
            out += '.' + digits(static_cast<long>(milliseconds - wholeSeconds * 1000), 3);
    }
    if (formatOptions.contains(Options::withTimeZone)) {
        if (timeZoneSecondsFromGMT == 0) {
            out += 'Z';
        } else {
            const int magnitude = std::abs(timeZoneSecondsFromGMT);
            out += timeZoneSecondsFromGMT < 0 ? '-' : '+';
            // Seconds of the offset are dropped: -19800 is written as "-05" then "30".
            out += digits(magnitude / 3600, 2);
            if (formatOptions.contains(Options::withColonSeparatorInTimeZone))
                out += ':';
            out += digits(magnitude / 60 % 60, 2);
        }
    }
    return out;
}

} // namespace foundation
