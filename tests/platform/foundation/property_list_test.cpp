/*
 * Tests writing and reading property lists in XML and binary through toPropertyList,
 * parsePropertyList and parsePropertyListEntries. It covers round trips of every value kind, how
 * each format rounds dates, refusals with their domain, code and path-bearing messages, strict XML
 * reading, and hostile or damaged input. Binary lists the writer cannot produce are assembled by
 * hand with containerObject, arrayObject and binaryList. roundTrip and formatOf let a read value
 * be written back in the format it came from.
 */
#include "platform/foundation/property_list.h"

#include "tests/platform/foundation/property_list_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace foundation {
namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;
using testing_support::bigEndian;
using testing_support::binaryDictionaryWithDate;

constexpr PropertyListFormat kFormats[] = {PropertyListFormat::XML, PropertyListFormat::Binary};

std::string formatName(PropertyListFormat format)
{
    return format == PropertyListFormat::XML ? "XML" : "binary";
}

// Writes one value and reads it back, returning a null Value on either failure so the caller's
// comparison also fails. The streamed descriptions are built only when a check fails, so error()
// is read only on a failed result.
Value roundTrip(const Value& value, PropertyListFormat format)
{
    auto bytes = toPropertyList(value, format);
    EXPECT_TRUE(bytes.ok()) << formatName(format) << ": " << bytes.error().localizedDescription();
    if (!bytes.ok())
        return Value();
    auto back = parsePropertyList(bytes.value());
    EXPECT_TRUE(back.ok()) << formatName(format) << ": " << back.error().localizedDescription();
    return back.ok() ? back.value() : Value();
}

// Any input not starting with the binary magic counts as XML, including empty or damaged bytes.
PropertyListFormat formatOf(std::string_view bytes)
{
    return bytes.starts_with("bplist") ? PropertyListFormat::Binary : PropertyListFormat::XML;
}

// The "(parsed)" text lets a test compare success with EXPECT_EQ and still print the error message
// when it fails.
std::string describeError(const Result<Value>& r) { return r.ok() ? "(parsed)" : r.error().localizedDescription(); }

// Hand-made binary lists, for input the library's writer never produces.
std::string containerObject(unsigned kind, const std::vector<std::uint64_t>& refs, int refSize, std::size_t count)
{
    // The kind sits in the high nibble and a count below 15 in the low one, so kind 0xA with two
    // references is the single byte 0xA2. From 15 up, the low nibble is 0xF and the count follows
    // as an eight-byte integer. Each reference is then written big-endian in refSize bytes.
    std::string out;
    if (count < 15) {
        out += static_cast<char>(kind << 4 | count);
    } else {
        out += static_cast<char>(kind << 4 | 0xF);
        out += '\x13'; // an eight-byte integer follows
        out += bigEndian(count, 8);
    }
    for (auto ref : refs)
        out += bigEndian(ref, refSize);
    return out;
}

std::string arrayObject(const std::vector<std::uint64_t>& refs, int refSize)
{
    return containerObject(0xA, refs, refSize, refs.size());
}

// Lays out a whole binary list: the header, the objects back to back, then an offset table with
// every offset eight bytes wide. The 32-byte trailer follows: six zero bytes, offset width,
// reference width, object count, top object index and table position. One two-byte object, for
// example, starts at offset 8, the table at 10, and the list is 50 bytes long. References inside
// the objects are copied as given, so a list can point at missing objects or loop.
std::string binaryList(const std::vector<std::string>& objects, int refSize, std::uint64_t top = 0)
{
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    const std::uint64_t table = out.size();
    for (auto offset : offsets)
        out += bigEndian(offset, 8);
    out += std::string(6, '\0');
    out += '\x08';
    out += static_cast<char>(refSize);
    out += bigEndian(objects.size(), 8);
    out += bigEndian(top, 8);
    out += bigEndian(table, 8);
    return out;
}

// depth counts arrays including the innermost empty one: 1 gives [] and 3 gives [[[]]]. Any depth
// below 2 gives [].
Value nestedArrays(int depth)
{
    Value value = Array{};
    for (int i = 1; i < depth; ++i)
        value = Array{std::move(value)};
    return value;
}

TEST(PropertyList, EveryKindSurvivesBothFormats)
{
    // Integers straddle the one-, two-, four- and eight-byte boundaries and both ends of int64,
    // and the reals include the smallest subnormal. Strings carry multi-byte UTF-8 and XML markup,
    // and the last dictionary nests every kind along with an empty key.
    const std::vector<Value> values = {
        true,
        false,
        0,
        -1,
        255,
        256,
        -129,
        std::int64_t{1} << 32,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        1.0,
        0.1,
        1e300,
        -2.5e-300,
        5e-324,
        123456789.123456789,
        "",
        "h\xC3\xA9llo \xF0\x9F\x98\x80",
        "markup <a href=\"x\">&amp;</a> 'quoted'",
        "tab\tnew\nline",
        Bytes{},
        Bytes{{0, 0, 0}},
        Bytes{{0xFF, 0x00, 0x7F, 0x80}},
        Date{0},
        Date{-1'000'000'000},
        Date{1'700'000'000},
        Array{},
        Dictionary{},
        Dictionary{
            {"zeta", Array{1, 2.5, "x", Bytes{{1}}, Date{86400}, Array{Array{}}, Dictionary{}}},
            {"alpha", Dictionary{{"inner", Dictionary{{"deep", std::numeric_limits<std::int64_t>::min()}}}}},
            {"", "empty key"},
        },
    };
    std::vector<std::uint8_t> everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.push_back(static_cast<std::uint8_t>(b));

    for (auto format : kFormats) {
        for (const Value& value : values)
            EXPECT_EQ(roundTrip(value, format), value) << formatName(format) << " kind " << kindName(value.kind());
        // All 256 byte values, so data is checked across the full byte range in both encodings.
        EXPECT_EQ(roundTrip(Bytes{everyByte}, format), Value(Bytes{everyByte})) << formatName(format);
        // The whole list once more as a single array, so every value is also checked inside a
        // container.
        EXPECT_EQ(roundTrip(Array(values), format), Value(Array(values))) << formatName(format);

        // NaN never equals itself, so it is checked with isnan rather than EXPECT_EQ.
        auto nan = roundTrip(std::nan(""), format);
        ASSERT_NE(nan.asReal(), nullptr);
        EXPECT_TRUE(std::isnan(*nan.asReal()));
        for (double infinity : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
            EXPECT_EQ(roundTrip(infinity, format), Value(infinity)) << formatName(format);
    }
}

TEST(PropertyList, DictionaryOrderIsKept)
{
    Dictionary d;
    // Keys are added out of alphabetical order and the expected order is d's own iteration order,
    // so a writer or reader that sorted keys would fail.
    for (const char* key : {"zulu", "alpha", "mike", "bravo", "yankee", "charlie", "x-ray", "delta"})
        d.set(key, Array{key});
    for (auto format : kFormats) {
        Value back = roundTrip(d, format);
        ASSERT_NE(back.asDictionary(), nullptr);
        std::vector<std::string> expected, actual;
        for (const auto& [key, value] : d)
            expected.push_back(key);
        for (const auto& [key, value] : *back.asDictionary())
            actual.push_back(key);
        EXPECT_EQ(actual, expected) << formatName(format);
    }
}

// A binary list keeps the date's double; these stress the library's own
// hand-over, which is whole 32-bit seconds and loses the sign within the
// second before 2001.
TEST(PropertyList, BinaryDatesKeepSubSecondPrecisionAndRange)
{
    // Binary stores these as seconds since 2001 and converts back, so a difference up to 1e-6 is
    // allowed for rounding.
    const std::vector<double> seconds = {
        0.5,
        -0.5,
        -1'000'000'000.123456,   // 1938
        978'307'199.5,           // half a second before 2001
        978'307'199.999999,
        978'307'200.25,
        1'700'000'000.123456,
        -3'000'000'000.75,       // before 1901: outside 32-bit seconds
        40'000'000'000.5,        // year 3237
        -62'135'596'800,         // 0001-01-01
        1e15,
    };
    for (double s : seconds) {
        Value back = roundTrip(Date{s}, PropertyListFormat::Binary);
        ASSERT_NE(back.asDate(), nullptr) << s;
        EXPECT_NEAR(back.asDate()->secondsSince1970, s, 1e-6) << std::to_string(s);
    }
    // These two must come back exactly, with no tolerance, because each lies within a second where
    // whole-second handling would change the result.
    EXPECT_EQ(*roundTrip(Date{978'307'199.5}, PropertyListFormat::Binary).asDate(), Date{978'307'199.5});
    EXPECT_EQ(*roundTrip(Date{-0.25}, PropertyListFormat::Binary).asDate(), Date{-0.25});
}

TEST(PropertyList, XmlDatesKeepTheWholeSecond)
{
    struct Case {
        double seconds;
        double written;
    };
    // XML keeps the floor of the seconds, not the value cut toward zero: 1.75 becomes 1 and -0.25
    // becomes -1. The first second of year 1 and the last second of 9999 still fit.
    const std::vector<Case> cases = {
        {1.75, 1},
        {-0.25, -1},
        {978'307'199.5, 978'307'199},
        {1'700'000'000.9, 1'700'000'000},
        {-62'135'596'800, -62'135'596'800},    // 0001-01-01T00:00:00Z
        {253'402'300'799.9, 253'402'300'799},  // 9999-12-31T23:59:59Z
    };
    for (const auto& c : cases) {
        Value back = roundTrip(Date{c.seconds}, PropertyListFormat::XML);
        ASSERT_NE(back.asDate(), nullptr) << c.seconds;
        EXPECT_EQ(back.asDate()->secondsSince1970, c.written) << std::to_string(c.seconds);
    }
    // 978307199.5 floors to the last second of 2000, written in UTC with a Z suffix.
    auto text = toPropertyList(Date{978'307'199.5}, PropertyListFormat::XML);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text.value().find("<date>2000-12-31T23:59:59Z</date>"), std::string::npos) << text.value();
}

TEST(PropertyList, RefusesWhatItCannotHoldWithoutOutput)
{
    struct Case {
        Value value;
        std::string mentions;
        bool xmlOnly = false;
    };
    // Each case gives text its message must contain, including the path to the bad value such as
    // a[1]. The year limit on dates is checked only for XML, and the final check shows binary
    // writes the same date.
    const std::vector<Case> cases = {
        {Value(), "null (at the top level)"},
        {Dictionary{{"a", Array{1, Value()}}}, "null (at a[1])"},
        {Dictionary{{"a", "cut\0short"s}}, "NUL character (at a)"},
        {Dictionary{{"cut\0key"s, 1}}, "key with a NUL character"},
        {Array{"bad\xFF"}, "not UTF-8 (at [0])"},
        {Dictionary{{"bad\xFF", 1}}, "key that is not UTF-8 (at bad\\xFF)"},
        {Date{std::nan("")}, "not a finite time"},
        {Date{std::numeric_limits<double>::infinity()}, "not a finite time"},
        {Date{253'402'300'800}, "years 1 to 9999", true},
        {Date{-62'135'596'801}, "years 1 to 9999", true},
    };
    for (const auto& c : cases) {
        for (auto format : kFormats) {
            if (c.xmlOnly && format != PropertyListFormat::XML)
                continue;
            auto bytes = toPropertyList(c.value, format);
            ASSERT_FALSE(bytes.ok()) << formatName(format) << ": " << c.mentions;
            EXPECT_EQ(bytes.error().domain(), kCocoaErrorDomain);
            EXPECT_EQ(bytes.error().code(), kPropertyListWriteInvalidError);
            const std::string description = bytes.error().localizedDescription();
            EXPECT_NE(description.find(c.mentions), std::string::npos) << description;
            // A bad byte in a key is shown escaped as bad\xFF, so the description itself stays
            // valid UTF-8.
            EXPECT_TRUE(isValidUtf8(description)) << description;
        }
    }
    EXPECT_TRUE(toPropertyList(Date{253'402'300'800}, PropertyListFormat::Binary).ok());
}

// Value holds signed 64-bit integers: anything beyond is refused rather than
// turned into a real or cut to its low bits.
TEST(PropertyList, IntegersAreReadExactlyOrRefused)
{
    struct Case {
        const char* integer;
        std::optional<Value> expected; // none: refused
        std::string mentions = {};
    };
    // Expectations are wrapped in an array, so every refusal must also name the path [0]. Hex
    // needs its 0x prefix and may carry a sign, so -0x8000000000000000 reads as the int64 minimum.
    const std::vector<Case> cases = {
        {"-1", -1},
        {"0", 0},
        {"0x10", 16},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-0x8000000000000000", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt, "integer above the signed 64-bit range (9223372036854775808)"},
        {"18446744073709551615", std::nullopt, "integer above the signed 64-bit range (18446744073709551615)"},
        {"0xFFFFFFFFFFFFFFFF", std::nullopt, "integer above the signed 64-bit range"},
        // The library would read these as octal.
        {"012", std::nullopt, "integer with a leading zero: \"012\""},
        {"-007", std::nullopt, "leading zero"},
    };
    for (const auto& c : cases) {
        auto parsed =
            parsePropertyList("<plist version=\"1.0\"><array><integer>"s + c.integer + "</integer></array></plist>");
        if (c.expected) {
            ASSERT_TRUE(parsed.ok()) << c.integer << ": " << describeError(parsed);
            EXPECT_EQ(parsed.value(), Value(Array{*c.expected})) << c.integer;
            continue;
        }
        ASSERT_FALSE(parsed.ok()) << c.integer;
        EXPECT_EQ(parsed.error().code(), kPropertyListReadCorruptError);
        EXPECT_THAT(parsed.error().localizedDescription(), HasSubstr(c.mentions));
        EXPECT_THAT(parsed.error().localizedDescription(), HasSubstr("[0]"));
    }

    // Sixteen-byte binary integers: the library reads only their lower half.
    const auto sixteen = [](std::uint64_t high, std::uint64_t low) {
        // The whole list is one sixteen-byte integer object with one-byte references.
        return parsePropertyList(binaryList({"\x14"s + bigEndian(high, 8) + bigEndian(low, 8)}, 1));
    };
    auto small = sixteen(0, 5);
    ASSERT_TRUE(small.ok()) << describeError(small);
    EXPECT_EQ(small.value(), Value(5));
    // A zero high half still needs the low half to fit in int64, so all ones is refused; any
    // nonzero high half is refused as a 128-bit integer.
    auto unsignedMax = sixteen(0, std::numeric_limits<std::uint64_t>::max());
    ASSERT_FALSE(unsignedMax.ok());
    EXPECT_THAT(unsignedMax.error().localizedDescription(), HasSubstr("above the signed 64-bit range"));
    for (std::uint64_t high : {std::uint64_t{1}, std::numeric_limits<std::uint64_t>::max()}) {
        auto wide = sixteen(high, 5);
        ASSERT_FALSE(wide.ok()) << high;
        EXPECT_THAT(wide.error().localizedDescription(), HasSubstr("128-bit integer"));
    }
}

// Whatever is read can be written back in its own format: a store that loads a
// file must be able to save it again.
TEST(PropertyList, WhatIsReadCanBeWrittenInTheSameFormat)
{
    struct Case {
        std::string name;
        std::string bytes;
        std::string refusal; // empty: read and written back
    };
    // Wraps a body as the value of key k, so refusals name the path k.
    const auto xml = [](const std::string& body) {
        return "<plist version=\"1.0\"><dict><key>k</key>" + body + "</dict></plist>";
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // A date in year 0 and the leap second closing 9999 fall outside years 1 to 9999 and are
    // refused on read, while the leap second before 2000 is accepted. In binary only non-finite
    // dates are refused, and ±1e300 is read and written back.
    const std::vector<Case> cases = {
        {"XML date in year 0", xml("<date>0000-06-01T00:00:00Z</date>"), "date outside the years 1 to 9999 (at k)"},
        {"XML date in year 1", xml("<date>0001-01-01T00:00:00Z</date>"), ""},
        {"XML leap second ending 9999", xml("<date>9999-12-31T23:59:60Z</date>"), "date outside the years 1 to 9999"},
        {"XML leap second before 2000", xml("<date>1999-12-31T23:59:60Z</date>"), ""},
        {"XML NaN", xml("<real>nan</real>"), ""},
        {"XML infinity", xml("<real>-infinity</real>"), ""},
        {"XML smallest real", xml("<real>4.9e-324</real>"), ""},
        {"binary NaN date", binaryDictionaryWithDate(std::nan("")), "date that is not a finite time (at k)"},
        {"binary infinite date", binaryDictionaryWithDate(infinity), "not a finite time"},
        {"binary date 1e300", binaryDictionaryWithDate(1e300), ""},
        {"binary date -1e300", binaryDictionaryWithDate(-1e300), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parsePropertyList(c.bytes);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(parsed.ok());
            EXPECT_EQ(parsed.error().code(), kPropertyListReadCorruptError);
            EXPECT_THAT(parsed.error().localizedDescription(), HasSubstr(c.refusal));
            continue;
        }
        ASSERT_TRUE(parsed.ok()) << describeError(parsed);
        // Written back in the format it came from, then parsed once more.
        auto written = toPropertyList(parsed.value(), formatOf(c.bytes));
        ASSERT_TRUE(written.ok()) << written.error().localizedDescription();
        EXPECT_EQ(describeError(parsePropertyList(written.value())), "(parsed)");
    }
}

// Stores read entry by entry so that one bad setting does not cost the others.
TEST(PropertyList, EntriesThatCannotBeReadAreLeftOutAndNamed)
{
    // huge is above int64 and the inner date is in year 0. Both entries are dropped and named by
    // path, while the entries around them survive.
    const std::string list = R"(<plist version="1.0"><dict>
        <key>first</key><string>kept</string>
        <key>huge</key><integer>18446744073709551615</integer>
        <key>nested</key><array><true/><dict><key>when</key><date>0000-01-01T00:00:00Z</date></dict></array>
        <key>last</key><integer>7</integer>
    </dict></plist>)";
    auto read = parsePropertyListEntries(list);
    ASSERT_TRUE(read.ok()) << read.error().localizedDescription();
    EXPECT_EQ(read.value().entries, (Dictionary{{"first", "kept"}, {"last", 7}}));
    // The errors come in document order, so huge is reported before nested.
    ASSERT_EQ(read.value().leftOut.size(), 2u);
    EXPECT_THAT(read.value().leftOut[0].localizedDescription(), HasSubstr("(at huge)"));
    EXPECT_THAT(read.value().leftOut[1].localizedDescription(), HasSubstr("(at nested[1].when)"));
    EXPECT_EQ(read.value().leftOut[1].code(), kPropertyListReadCorruptError);

    // The same in binary: the NaN date under k is the only entry dropped.
    auto binary = parsePropertyListEntries(binaryDictionaryWithDate(std::nan("")));
    ASSERT_TRUE(binary.ok()) << binary.error().localizedDescription();
    EXPECT_EQ(binary.value().entries, (Dictionary{{"a", "x"}, {"z", 1}}));
    ASSERT_EQ(binary.value().leftOut.size(), 1u);
    EXPECT_THAT(binary.value().leftOut[0].localizedDescription(), HasSubstr("not a finite time (at k)"));

    // Damage to the list itself, or no dictionary at its top, still refuses the whole.
    for (const std::string& whole : {"<plist><dict><key>a</key></dict></plist>"s,
                                     "<plist><array><string>a</string></array></plist>"s, "garbage"s}) {
        auto refused = parsePropertyListEntries(whole);
        ASSERT_FALSE(refused.ok()) << whole;
        EXPECT_EQ(refused.error().code(), kPropertyListReadCorruptError);
    }
}

TEST(PropertyList, NestingIsLimited)
{
    for (auto format : kFormats) {
        // Exactly the maximum depth round-trips. One dictionary above it is still written, but
        // reading it is refused with a message naming 512.
        EXPECT_EQ(roundTrip(nestedArrays(kMaxPropertyListDepth), format), nestedArrays(kMaxPropertyListDepth));
        auto bytes = toPropertyList(Dictionary{{"top", nestedArrays(kMaxPropertyListDepth)}}, format);
        ASSERT_TRUE(bytes.ok());
        auto parsed = parsePropertyList(bytes.value());
        ASSERT_FALSE(parsed.ok()) << formatName(format);
        EXPECT_NE(parsed.error().localizedDescription().find("deeper than 512"), std::string::npos)
            << parsed.error().localizedDescription().substr(0, 300);
    }

    // Far deeper input must not exhaust the stack, parsing or freeing.
    constexpr int kDeep = 200'000;
    // Alternates dictionary and array for 200,000 levels and closes them in reverse, so the XML is
    // well formed and only the depth can fail.
    std::string xml = "<plist version=\"1.0\">";
    for (int i = 0; i < kDeep; ++i)
        xml += i % 2 ? "<array>" : "<dict><key>k</key>";
    for (int i = kDeep - 1; i >= 0; --i)
        xml += i % 2 ? "</array>" : "</dict>";
    xml += "</plist>";
    EXPECT_FALSE(parsePropertyList(xml).ok());

    // Object i holds a single reference to i+1 and the last object is empty. References are four
    // bytes because 200,000 objects exceed the 65,535 that two bytes can index.
    std::vector<std::string> objects;
    for (std::uint64_t i = 0; i + 1 < kDeep; ++i)
        objects.push_back(arrayObject({i + 1}, 4));
    objects.push_back(arrayObject({}, 4));
    auto deep = parsePropertyList(binaryList(objects, 4));
    ASSERT_FALSE(deep.ok());
    EXPECT_NE(deep.error().localizedDescription().find("deeper than 512"), std::string::npos);
}

TEST(PropertyList, HostileBinaryListsAreRefusedBeforeParsing)
{
    struct Case {
        std::string name;
        std::string bytes;
        std::string mentions;
    };
    // Forty arrays each holding the next one twice: 2^40 values once expanded.
    std::vector<std::string> doubling;
    // Each of objects 0 to 39 refers twice to the next, so 41 objects describe 2^40 leaves, and
    // one-byte references suffice for 41 objects.
    for (std::uint64_t i = 0; i < 40; ++i)
        doubling.push_back(arrayObject({i + 1, i + 1}, 1));
    doubling.push_back(arrayObject({}, 1));

    // The cycle and self cases must be caught as loops, and missing object refers to index 7 in a
    // one-object list. The length case claims 2^62 bytes, the damaged trailer is 40 bytes of 0xFF,
    // and the short input is too small to hold the 32-byte trailer.
    const std::vector<Case> cases = {
        {"cycle", binaryList({arrayObject({1}, 1), arrayObject({0}, 1)}, 1), "refers back into itself"},
        {"self", binaryList({arrayObject({0}, 1)}, 1), "refers back into itself"},
        {"expansion", binaryList(doubling, 1), "expands to more than"},
        {"NUL in an ASCII key",
         binaryList({containerObject(0xD, {1, 2}, 1, 1), "\x53" "a\0b"s, "\x09"}, 1), "NUL character"},
        {"NUL in UTF-16 text", binaryList({"\x62\x00\x41\x00\x00"s}, 1), "NUL character"},
        {"missing object", binaryList({arrayObject({7}, 1)}, 1), "does not exist"},
        {"length past the end", binaryList({"\x5F\x13"s + bigEndian(1ull << 62, 8)}, 1), "leaves the data"},
        {"damaged trailer", "bplist00"s + std::string(40, '\xFF'), "header and trailer"},
        {"too short", "bplist00\x08", "header and trailer"},
        {"UID", binaryList({"\x80\x05"s}, 1), "UID"},
    };
    for (const auto& c : cases) {
        auto parsed = parsePropertyList(c.bytes);
        ASSERT_FALSE(parsed.ok()) << c.name;
        EXPECT_EQ(parsed.error().code(), kPropertyListReadCorruptError) << c.name;
        EXPECT_NE(parsed.error().localizedDescription().find(c.mentions), std::string::npos)
            << c.name << ": " << parsed.error().localizedDescription();
    }
    // Shared objects within bounds are fine: many references to one string.
    std::vector<std::uint64_t> refs(1000, 1);
    // A thousand references to the same string object must not be taken for a loop or an
    // expansion. The count is 1000, so containerObject writes it after 0xF.
    auto shared = parsePropertyList(binaryList({containerObject(0xA, refs, 2, refs.size()), "\x51x"}, 2));
    ASSERT_TRUE(shared.ok()) << describeError(shared);
    EXPECT_EQ(shared.value().asArray()->size(), 1000u);
}

TEST(PropertyList, BadTextIsRefused)
{
    // Covers empty and non-list text, a character reference to 0, invalid and truncated UTF-8, and
    // a surrogate code point. It also covers a NUL in a key (kept by the s suffix), a value before
    // its key, and an unknown entity.
    const std::vector<std::string> inputs = {
        "",
        "not a property list",
        "<plist><string>unterminated",
        "<plist><string>a&#0;b</string></plist>",
        "<plist><string>\xFF</string></plist>",
        "<plist><string>&#xD800;</string></plist>",
        "<plist><dict><key>\xC3</key><true/></dict></plist>",
        "<plist><dict><key>a\0b</key><true/></dict></plist>"s,
        "<plist><dict><true/><key>a</key></dict></plist>",
        "<plist><string>&unknown;</string></plist>",
    };
    for (const auto& input : inputs) {
        auto parsed = parsePropertyList(input);
        ASSERT_FALSE(parsed.ok()) << testing::PrintToString(input);
        EXPECT_EQ(parsed.error().code(), kPropertyListReadCorruptError);
        // Even when the input held invalid bytes, the message must be valid UTF-8.
        EXPECT_TRUE(isValidUtf8(parsed.error().localizedDescription())) << parsed.error().localizedDescription();
    }
}

// The library alone would read these leniently: numbers cut short or made 0,
// a key or a second value dropped.
TEST(PropertyList, XmlIsReadStrictly)
{
    struct Case {
        std::string body;
        std::string mentions;
    };
    // Numbers must be complete and in range, and dates must be a valid calendar time. Data must be
    // whole base64 groups, and "QUJ" is one character short of four. Each key needs exactly one
    // value, and stray text, stray elements and a second top-level value are refused.
    const std::vector<Case> refused = {
        {"<integer>12a</integer>", "integer that is not a 64-bit number: \"12a\""},
        {"<integer>abc</integer>", "integer"},
        {"<integer>18446744073709551616</integer>", "integer"},
        {"<integer>-9223372036854775809</integer>", "integer"},
        {"<integer></integer>", "integer"},
        {"<real>abc</real>", "real that is not a number"},
        {"<real>1e400</real>", "real"},
        {"<date>garbage</date>", "date not written"},
        {"<date>2001-13-01T00:00:00Z</date>", "date"},
        {"<data>!!!</data>", "not base64"},
        {"<data>QUJ</data>", "not base64"},
        {"<dict><key>a</key><true/><key>b</key></dict>", "key without a value (at b)"},
        {"<dict><key>a</key><key>b</key><true/></dict>", "key without a value (at a)"},
        {"<dict><true/></dict>", "where a <key> belongs"},
        {"<dict><key>a</key><array><string>x</string><nope/></array></dict>", "unknown element <nope> (at a[1])"},
        {"<true/><false/>", "more than one top-level value"},
        {"", "no value"},
        {"<true>x</true>", "text inside <true/>"},
        {"<array>text<true/></array>", "text between values"},
        {"<string>a<b/></string>", "element inside <string>"},
        {"<array><true/></dict>", "not well-formed XML at line 1"},
    };
    for (const auto& c : refused) {
        auto parsed = parsePropertyList("<plist version=\"1.0\">" + c.body + "</plist>");
        ASSERT_FALSE(parsed.ok()) << c.body;
        EXPECT_EQ(parsed.error().code(), kPropertyListReadCorruptError);
        EXPECT_NE(parsed.error().localizedDescription().find(c.mentions), std::string::npos)
            << c.body << ": " << parsed.error().localizedDescription();
    }

    struct Accepted {
        std::string text;
        Value expected;
    };
    // Spaces around a number, a + sign and hex are allowed, and fractional seconds are dropped, so
    // 00:00:01.5 reads as 978307201. Whitespace inside data is skipped, and CDATA, entities and
    // comments join into one string. The plist element itself may be left out.
    const std::vector<Accepted> accepted = {
        {"<plist><integer> 12 </integer></plist>", 12},
        {"<plist><integer>0x10</integer></plist>", 16},
        {"<plist><integer>+5</integer></plist>", 5},
        {"<plist><real>1e3</real></plist>", 1000.0},
        {"<plist><real>-infinity</real></plist>", -std::numeric_limits<double>::infinity()},
        {"<plist><date>2001-01-01T00:00:01.5Z</date></plist>", Date{978'307'201}},
        {"<plist><data>\n\tQUJD\n\tRA==\n</data></plist>", Bytes{{'A', 'B', 'C', 'D'}}},
        {"<plist><string><![CDATA[a<b]]> &amp; c<!-- note --></string></plist>", "a<b & c"},
        {"<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"x\"><dict><key>k</key><false/></dict>",
         Dictionary{{"k", false}}},
    };
    for (const auto& c : accepted) {
        auto parsed = parsePropertyList(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << describeError(parsed);
        EXPECT_EQ(parsed.value(), c.expected) << c.text;
    }
}

// Every prefix and a few thousand byte mutations of real lists: each must give
// a value that can be written back in its format, or an error, never a crash
// (run under AddressSanitizer as well).
TEST(PropertyList, DamagedListsNeverCrash)
{
    Value sample = Dictionary{
        {"name", "h\xC3\xA9llo"},
        {"list", Array{1, -2, 3.5, true, Bytes{{0, 1, 2}}, Date{1e9}, Dictionary{{"k", Array{}}}}},
        {"big", std::numeric_limits<std::int64_t>::min()},
    };
    // A fixed seed makes every run damage the same bytes, so a failure can be reproduced.
    std::mt19937 random(20240601);
    for (auto format : kFormats) {
        const std::string good = toPropertyList(sample, format).value();
        // Every strict prefix, from empty to one byte short.
        for (std::size_t length = 0; length < good.size(); ++length) {
            auto parsed = parsePropertyList(good.substr(0, length));
            EXPECT_TRUE(parsed.ok() || !parsed.error().localizedDescription().empty());
        }
        for (int round = 0; round < 3000; ++round) {
            std::string damaged = good;
            // Each round makes one to four changes: overwrite a byte, flip one bit, or erase one
            // to four bytes.
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i) {
                const std::size_t at = random() % damaged.size();
                switch (random() % 3) {
                case 0: damaged[at] = static_cast<char>(random()); break;
                case 1: damaged[at] = static_cast<char>(damaged[at] ^ (1 << (random() % 8))); break;
                default: damaged.erase(at, 1 + random() % 4); break;
                }
                // Stops once the string is empty, since random() % damaged.size() would then
                // divide by zero.
                if (damaged.empty())
                    break;
            }
            auto parsed = parsePropertyList(damaged);
            EXPECT_TRUE(parsed.ok() || !parsed.error().localizedDescription().empty());
            if (parsed.ok()) {
                // Damage to the magic makes binary input count as XML, so the check uses the
                // damaged bytes' own format.
                auto written = toPropertyList(parsed.value(), formatOf(damaged));
                EXPECT_TRUE(written.ok()) << written.error().localizedDescription();
            }
        }
    }
}

} // namespace
} // namespace foundation
