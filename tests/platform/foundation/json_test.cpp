/*
 * Tests the JSON bridge between the foundation Value tree and text. toJson writes compact or
 * pretty text, keeping dictionary member order and whether a number is an integer or a real. It
 * refuses bytes, dates, NaN, infinities and invalid UTF-8 with a write-invalid error that names
 * where the value sits. parseJson picks integer or real from a number's form and lets a repeated
 * key keep its first position with its last value. It reports malformed text with a read-corrupt
 * error giving line and column, turns overflowing numbers into infinities and limits nesting
 * depth.
 */
#include "platform/foundation/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace foundation {
namespace {

using namespace std::string_literals;

Value sampleDocument()
{
    // The keys are out of alphabetical order, so a round trip also checks that member order
    // survives.
    return Dictionary{
        {"zeta", 1},
        {"alpha", Array{Value(), true, false, -7, 2.5, "x", Array{}, Dictionary{}}},
        {"nested", Dictionary{{"m", Dictionary{{"k", Array{Array{1.0}}}}}, {"a", "h\xC3\xA9llo \xF0\x9F\x98\x80"}}},
    };
}

TEST(Json, ValuesSurviveARoundTrip)
{
    const std::vector<Value> values = {
        Value(),
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        1.0,
        0.1,
        1e300,
        -2.5e-300,
        5e-324,
        -0.0,
        "",
        "h\xC3\xA9llo \xF0\x9F\x98\x80",
        "quote\" backslash\\ newline\n tab\t control\x01 slash/"s,
        "nul\0inside"s,
        Array{},
        Dictionary{},
        sampleDocument(),
    };
    // Compact and pretty text must both parse back to an equal value.
    for (bool pretty : {false, true}) {
        for (const Value& value : values) {
            auto text = toJson(value, pretty);
            ASSERT_TRUE(text.ok()) << text.error().localizedDescription();
            auto back = parseJson(text.value());
            ASSERT_TRUE(back.ok()) << text.value() << ": " << back.error().localizedDescription();
            // Equality covers the kind: an integer does not equal the same real.
            EXPECT_EQ(back.value(), value) << text.value();
            // For reals the sign bit is compared on its own, so -0.0 must come back negative even
            // where plain floating equality would call it zero.
            if (auto* r = value.asReal()) {
                EXPECT_EQ(std::signbit(*r), std::signbit(*back.value().asReal())) << text.value();
            }
        }
    }
}

TEST(Json, NumbersParseAsIntegerOnlyWithoutFractionOrExponent)
{
    struct Case {
        const char* text;
        Value expected;
    };
    // "-0" has no fraction or exponent, so it becomes the integer 0 and loses its sign, while the
    // whole numbers "1.0" and "1e2" are reals. Integers stay integers up to both int64 limits, and
    // one step past either limit becomes a real.
    const std::vector<Case> cases = {
        {"1", 1},
        {"-0", 0},
        {"1.0", 1.0},
        {"1e2", 100.0},
        {"-1E-2", -0.01},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        // Beyond the signed range only a real holds it.
        {"9223372036854775808", 9223372036854775808.0},
        {"18446744073709551615", 18446744073709551615.0},
        {"18446744073709551616", 18446744073709551616.0},
        {"-9223372036854775809", -9223372036854775809.0},
    };
    for (const auto& c : cases) {
        auto parsed = parseJson(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.value(), c.expected) << c.text;
    }
}

TEST(Json, WrittenFormKeepsMemberOrderAndRealness)
{
    Value value = Dictionary{{"b", 1}, {"a", 1.0}, {"c", Array{0.5, Value()}}};
    // Members come out in insertion order b, a, c, and the real 1.0 keeps its ".0" so it reads
    // back as a real, not an integer.
    EXPECT_EQ(toJson(value).value(), R"({"b":1,"a":1.0,"c":[0.5,null]})");
    // Pretty text indents two spaces per level and puts a space after each colon but none before.
    EXPECT_EQ(toJson(value, true).value(), "{\n  \"b\": 1,\n  \"a\": 1.0,\n  \"c\": [\n    0.5,\n    null\n  ]\n}");
}

TEST(Json, RepeatedKeysKeepFirstPlaceAndLastValue)
{
    auto parsed = parseJson(R"({"a": 1, "b": 2, "a": 3})");
    ASSERT_TRUE(parsed.ok());
    // The repeated "a" keeps its first slot ahead of "b" but takes the later value 3.
    EXPECT_EQ(toJson(parsed.value()).value(), R"({"a":3,"b":2})");

    // With forty distinct keys before k0 repeats, the result still holds forty entries, and k0
    // stays first with "again" replacing 0.
    std::string many = "{";
    for (int i = 0; i < 40; ++i)
        many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    many += R"("k0":"again"})";
    auto large = parseJson(many);
    ASSERT_TRUE(large.ok());
    const Dictionary& d = *large.value().asDictionary();
    EXPECT_EQ(d.size(), 40u);
    EXPECT_EQ(d.begin()->first, "k0");
    EXPECT_EQ(d.begin()->second, Value("again"));
}

TEST(Json, RefusesWhatJsonCannotHoldAndSaysWhere)
{
    struct Case {
        Value value;
        std::string mentions;
    };
    // The mentions show the path format: dictionary keys are joined by dots, array indices sit in
    // brackets, and a bare value is "at the top level". A bad key shows its stray byte as \xC3, so
    // the message itself stays valid UTF-8.
    const std::vector<Case> cases = {
        {Bytes{{1, 2}}, "bytes (at the top level)"},
        {Date{0}, "date"},
        {std::nan(""), "NaN"},
        {std::numeric_limits<double>::infinity(), "infinite"},
        {-std::numeric_limits<double>::infinity(), "infinite"},
        {Dictionary{{"list", Array{1, Dictionary{{"when", Date{5}}}}}}, "date (at list[1].when)"},
        {Array{"fine", Bytes{}}, "bytes (at [1])"},
        {Dictionary{{"name", "bad\xFF"}}, "at name"},
        {Dictionary{{"ok", 1}, {"bad\xC3", 2}}, "key at bad\\xC3"},
    };
    for (const auto& c : cases) {
        auto text = toJson(c.value);
        ASSERT_FALSE(text.ok()) << c.mentions;
        EXPECT_EQ(text.error().domain(), kCocoaErrorDomain);
        EXPECT_EQ(text.error().code(), kPropertyListWriteInvalidError);
        const std::string description = text.error().localizedDescription();
        EXPECT_NE(description.find(c.mentions), std::string::npos) << description;
        EXPECT_TRUE(isValidUtf8(description)) << description;
    }
}

TEST(Json, BadTextGivesAnErrorThatSaysWhatAndWhere)
{
    // Among the failures are empty or blank text, unclosed containers, a trailing comma, a cut-off
    // literal, a missing colon and two top-level values. Others are invalid UTF-8 in a string or
    // key, a lone surrogate escape, NaN, a raw control character and an embedded NUL.
    const std::vector<std::string> inputs = {
        "",
        "   ",
        "{",
        "[1,]",
        "tru",
        R"({"a" 1})",
        "1 2",
        "\"\xFF\"",
        "{\"\xC3\":1}",
        R"("\ud800")",
        "NaN",
        "[1]\n[2",
        "\"unterminated",
        "{\"a\":\x01}",
        "\xEF\xBB",
        "nul\0"s,
    };
    for (const auto& input : inputs) {
        auto parsed = parseJson(input);
        ASSERT_FALSE(parsed.ok()) << testing::PrintToString(input);
        EXPECT_EQ(parsed.error().domain(), kCocoaErrorDomain);
        EXPECT_EQ(parsed.error().code(), kPropertyListReadCorruptError);
        const std::string description = parsed.error().localizedDescription();
        EXPECT_NE(description.find("line "), std::string::npos) << description;
        EXPECT_TRUE(isValidUtf8(description)) << description;
    }
    // "tru" is on the third line of this text, so the reported position must count the newlines
    // before it.
    auto located = parseJson("{\n  \"a\": 1,\n  \"b\": tru\n}");
    ASSERT_FALSE(located.ok());
    EXPECT_NE(located.error().localizedDescription().find("line 3"), std::string::npos)
        << located.error().localizedDescription();
}

TEST(Json, NumbersBeyondADoubleAreInfiniteAndFailNothingElse)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        Value expected;
    };
    // Overflow gives an infinity of the right sign, whether it comes from an exponent or from 401
    // digits, and underflow gives zero. Only number tokens are affected, so "1e400" inside a
    // string stays text.
    const std::vector<Case> cases = {
        {"1e400", infinity},
        {"-1e400", -infinity},
        {"1" + std::string(400, '0'), infinity},
        {"-1.5E+999999", -infinity},
        // Below the smallest double is zero, as before.
        {"1e-400", 0.0},
        // Text that looks like a number stays text, escaped quotes included.
        {R"({"a":1e400,"b":"1e400","c":"\"-1e400","d":[2,-1e400,3.5]})",
         Dictionary{{"a", infinity}, {"b", "1e400"}, {"c", "\"-1e400"}, {"d", Array{2, -infinity, 3.5}}}},
    };
    for (const auto& c : cases) {
        auto parsed = parseJson(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().localizedDescription();
        EXPECT_EQ(parsed.value(), c.expected) << c.text;
    }
    // Bad text after such a number is reported where it is.
    auto bad = parseJson("[1e400,\n tru]");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().localizedDescription(),
              "The JSON text is not valid at line 2, column 5: syntax error while parsing value - invalid literal");
}

TEST(Json, NestingIsLimited)
{
    // nested(n) is n opening brackets followed by n closing ones, exactly n levels of arrays.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth)).ok());
    auto tooDeep = parseJson(nested(kMaxJsonDepth + 1));
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_NE(tooDeep.error().localizedDescription().find("deeper than 512"), std::string::npos);
    // Far deeper input stops at the limit instead of exhausting the stack.
    EXPECT_FALSE(parseJson(std::string(1'000'000, '[')).ok());
    std::string objects;
    for (int i = 0; i < 300'000; ++i)
        objects += R"({"a":)";
    EXPECT_FALSE(parseJson(objects).ok());

    // The object and two more arrays sit around nested(kMaxJsonDepth), pushing the total past the
    // limit. The error's path must start with a[0][0].
    auto path = parseJson(R"({"a": [[)" + nested(kMaxJsonDepth) + "]]}");
    ASSERT_FALSE(path.ok());
    EXPECT_NE(path.error().localizedDescription().find("at a[0][0]"), std::string::npos)
        << path.error().localizedDescription().substr(0, 200);
}

} // namespace
} // namespace foundation
