/*
 * Tests the value types. Dictionary keeps keys in insertion order: set replaces a value in place,
 * and a key erased and set again goes to the end. Repeated keys at construction keep the first
 * position and the last value, and dictionary equality ignores order. Value constructors pick a
 * Kind from the C++ type, isValidUtf8 applies strict UTF-8 rules, and Error falls back to a
 * generic description built from its domain and code.
 */
#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {
namespace {

// Collects the keys in iteration order, which is how the tests observe insertion order.
std::vector<std::string> keysOf(const Dictionary& d)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : d)
        keys.push_back(key);
    return keys;
}

TEST(Dictionary, SetReplacesInPlaceAndAppendsNewKeys)
{
    Dictionary d;
    d.set("b", 1);
    d.set("a", 2);
    d.set("c", 3);
    // Replacing "a" keeps it in second place instead of moving it to the end.
    d.set("a", "replaced");
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(*d.find("a"), Value("replaced"));
    EXPECT_EQ(d.find("missing"), nullptr);

    // erase reports whether the key was present: true the first time, false the second.
    EXPECT_TRUE(d.erase("b"));
    EXPECT_FALSE(d.erase("b"));
    EXPECT_FALSE(d.contains("b"));
    d.set("b", 4);
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"a", "c", "b"}));

    *d.find("c") = Array{1, 2};
    // find returns a pointer to the stored value, so writing through it changes the dictionary
    // itself.
    EXPECT_EQ(*d.find("c"), Value(Array{1, 2}));
}

// Small and large inputs take different paths in the constructor.
TEST(Dictionary, RepeatedKeysKeepFirstPlaceAndLastValue)
{
    // After the count originals, k1 and k0 are appended again; the size stays count, and k0 and k1
    // keep the first two places but hold the later values.
    for (int count : {3, 40}) {
        std::vector<Dictionary::Entry> entries;
        for (int i = 0; i < count; ++i)
            entries.emplace_back("k" + std::to_string(i), i);
        entries.emplace_back("k1", "last");
        entries.emplace_back("k0", "latest");
        Dictionary d(entries);
        ASSERT_EQ(d.size(), static_cast<std::size_t>(count)) << count;
        auto keys = keysOf(d);
        EXPECT_EQ(keys.front(), "k0");
        EXPECT_EQ(keys[1], "k1");
        EXPECT_EQ(keys.back(), "k" + std::to_string(count - 1));
        EXPECT_EQ(*d.find("k0"), Value("latest"));
        EXPECT_EQ(*d.find("k1"), Value("last"));
        EXPECT_EQ(*d.find("k2"), Value(2));
    }
    // An initializer list follows the same rule: x stays first and ends up holding 3.
    Dictionary listed{{"x", 1}, {"y", 2}, {"x", 3}};
    EXPECT_EQ(keysOf(listed), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(*listed.find("x"), Value(3));
}

TEST(Dictionary, EqualityIgnoresOrderButNotContent)
{
    Dictionary ab{{"a", 1}, {"b", Array{true}}};
    EXPECT_EQ(ab, (Dictionary{{"b", Array{true}}, {"a", 1}}));
    EXPECT_NE(ab, (Dictionary{{"b", Array{false}}, {"a", 1}}));
    EXPECT_NE(ab, (Dictionary{{"a", 1}}));
    EXPECT_NE(ab, (Dictionary{{"a", 1}, {"c", Array{true}}}));
    // 1 and 1.0 are different kinds.
    EXPECT_NE(Value(Dictionary{{"a", 1}}), Value(Dictionary{{"a", 1.0}}));
}

TEST(Value, ConstructorsPickTheIntendedKind)
{
    struct Case {
        Value value;
        Value::Kind kind;
    };
    // 8-bit and 32-bit unsigned integers become Integer, with 4000000000 kept exact. A string_view
    // becomes String, and nullptr gives Null rather than Boolean.
    const std::vector<Case> cases = {
        {Value(), Value::Kind::Null},
        {Value(nullptr), Value::Kind::Null},
        {Value(true), Value::Kind::Boolean},
        {Value(std::uint8_t{7}), Value::Kind::Integer},
        {Value(-3), Value::Kind::Integer},
        {Value(std::uint32_t{4000000000}), Value::Kind::Integer},
        {Value(1.0), Value::Kind::Real},
        {Value("text"), Value::Kind::String},
        {Value(std::string_view("view")), Value::Kind::String},
        {Value(Bytes{{0, 1}}), Value::Kind::Bytes},
        {Value(Date{1.5}), Value::Kind::Date},
        {Value(Array{}), Value::Kind::Array},
        {Value(Dictionary{}), Value::Kind::Dictionary},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.kind(), c.kind) << kindName(c.kind);

    EXPECT_EQ(*Value(std::uint32_t{4000000000}).asInteger(), 4000000000);
    // asNumber widens an integer to double but does not parse strings, and asInteger gives null
    // for a Boolean.
    EXPECT_EQ(Value(3).asNumber(), 3.0);
    EXPECT_EQ(Value(2.5).asNumber(), 2.5);
    EXPECT_EQ(Value("3").asNumber(), std::nullopt);
    EXPECT_EQ(Value(true).asInteger(), nullptr);
}

TEST(Value, Utf8Validation)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"plain", true},
        {"h\xC3\xA9llo \xF0\x9F\x98\x80", true},
        {std::string("nul\0inside", 10), true},
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
        {"\x80", false},                  // lone continuation byte
        {"\xC0\xAF", false},              // overlong
        {"\xED\xA0\x80", false},          // surrogate
        {"\xE2\x82", false},              // cut short
        {"\xF4\x90\x80\x80", false},      // above U+10FFFF
        {"ok\xFF", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Error, LocalizedDescriptionFallsBackToDomainAndCode)
{
    Error described = Error::withDescription("TestDomain", 7, "Something broke.");
    EXPECT_EQ(described.localizedDescription(), "Something broke.");
    EXPECT_EQ(described.domain(), "TestDomain");
    EXPECT_EQ(described.code(), 7);

    // With no description given, the text is built from the domain and code, using a curly
    // apostrophe (U+2019).
    EXPECT_EQ(Error("TestDomain", -2).localizedDescription(),
              "The operation couldn\u2019t be completed. (TestDomain error -2.)");
    // A description that is not text is no description.
    Error odd("TestDomain", 3, Dictionary{{Error::kLocalizedDescriptionKey, 42}});
    EXPECT_EQ(odd.localizedDescription(), "The operation couldn\u2019t be completed. (TestDomain error 3.)");
}

} // namespace
} // namespace foundation
