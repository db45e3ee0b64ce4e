/*
 * Tests JSONDecoder and JSONEncoder through small Codable types that each exercise one kind of
 * member: a required string, an optional string, nothing at all, and a nested object. Each
 * decode() asks the Decoder for a keyed container, reads its members and returns the first error
 * unchanged, so the error kind and its coding path come from the container itself. failureKind
 * maps a Result to its DecodingError kind, or to nullopt on success, and flags any error that is
 * not a DecodingError. Decoding tests pair JSON inputs with the kind expected; encoding tests
 * compare the exact output text and check a round trip.
 */
#include "platform/foundation/coding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace foundation {
namespace {

using Kind = DecodingError::Kind;
using ::testing::HasSubstr;

// A required text member, as a content state has.
struct Named {
    std::string data;

    static Result<Named> decode(const Decoder& decoder)
    {
        Result<KeyedDecodingContainer> container = decoder.container();
        // A non-object top level fails here already, as a TypeMismatch.
        if (!container)
            return container.error();
        Result<std::string> data = container.value().decode<std::string>("data");
        if (!data)
            return data.error();
        return Named{std::move(data).value()};
    }
    void encode(Encoder& encoder) const { encoder.container().encode(data, "data"); }
};

// An optional text member.
struct Partial {
    std::optional<std::string> staleDate;

    static Result<Partial> decode(const Decoder& decoder)
    {
        Result<KeyedDecodingContainer> container = decoder.container();
        if (!container)
            return container.error();
        // decodeIfPresent gives nullopt for an absent key or a null value, and fails only when a
        // present value has the wrong type.
        Result<std::optional<std::string>> staleDate = container.value().decodeIfPresent<std::string>("staleDate");
        if (!staleDate)
            return staleDate.error();
        return Partial{std::move(staleDate).value()};
    }
    void encode(Encoder& encoder) const { encoder.container().encodeIfPresent(staleDate, "staleDate"); }
};

// Reads nothing and writes an empty keyed container, as activity attributes do.
struct Empty {
    static Result<Empty> decode(const Decoder&) { return Empty{}; }
    // Asking for the container is enough for the encoder to write {}; compare Silent, whose output
    // encode() refuses.
    void encode(Encoder& encoder) const { encoder.container(); }
};

// Writes nothing at all.
struct Silent {
    static Result<Silent> decode(const Decoder&) { return Silent{}; }
    // With nothing written there is no JSON value, so JSONEncoder::encode fails with an
    // EncodingError.
    void encode(Encoder&) const {}
};

struct Outer {
    Named inner;

    static Result<Outer> decode(const Decoder& decoder)
    {
        Result<KeyedDecodingContainer> container = decoder.container();
        if (!container)
            return container.error();
        Result<Named> inner = container.value().decode<Named>("inner");
        if (!inner)
            return inner.error();
        return Outer{std::move(inner).value()};
    }
    void encode(Encoder& encoder) const { encoder.container().encode(inner, "inner"); }
};

static_assert(Codable<Named> && Codable<Partial> && Codable<Empty> && Codable<Outer>);

template <class T>
std::optional<Kind> failureKind(const Result<T>& result)
{
    if (result)
        return std::nullopt;
    // kindOf gives nullopt for an error from another domain, which the EXPECT then reports with
    // its description.
    std::optional<Kind> kind = DecodingError::kindOf(result.error());
    EXPECT_TRUE(kind) << result.error().localizedDescription();
    return kind;
}

TEST(DecodingTest, RequiredTextMember)
{
    struct Case {
        const char* json;
        std::optional<Kind> failure;
    };
    // Key lookup is case-sensitive, null is ValueNotFound rather than a mismatch, any non-string
    // value or non-object top level is TypeMismatch, and incomplete or empty text is
    // DataCorrupted.
    const Case cases[] = {
        {R"({"data":"x"})", std::nullopt},
        {R"({"data":"","other":1})", std::nullopt},
        {R"({})", Kind::KeyNotFound},
        {R"({"Data":"x"})", Kind::KeyNotFound},
        {R"({"data":null})", Kind::ValueNotFound},
        {R"({"data":1})", Kind::TypeMismatch},
        {R"({"data":true})", Kind::TypeMismatch},
        {R"({"data":{"x":1}})", Kind::TypeMismatch},
        {R"(["data"])", Kind::TypeMismatch},
        {R"("data")", Kind::TypeMismatch},
        {R"(null)", Kind::TypeMismatch},
        {"", Kind::DataCorrupted},
        {"{\"data\":", Kind::DataCorrupted},
    };
    for (const Case& c : cases) {
        Result<Named> decoded = JSONDecoder().decode<Named>(c.json);
        EXPECT_EQ(failureKind(decoded), c.failure) << c.json;
    }
    // Unknown members, arrays included, are skipped, and escapes inside the string are undone.
    EXPECT_EQ(JSONDecoder().decode<Named>(R"({"other":[],"data":"a\"b"})").value().data, "a\"b");

    // A number beyond a double fails only the member that reads it.
    EXPECT_EQ(JSONDecoder().decode<Named>(R"({"n":1e400,"data":"x","m":[-1e999]})").value().data, "x");
    // Here the out-of-range number is the very member read, so the whole decode fails.
    Result<Named> huge = JSONDecoder().decode<Named>(R"({"data":1e400})");
    ASSERT_EQ(failureKind(huge), Kind::TypeMismatch);
    EXPECT_THAT(huge.error().localizedDescription(), HasSubstr("a number beyond the range of a double"));
}

TEST(DecodingTest, OptionalTextMember)
{
    struct Case {
        const char* json;
        std::optional<std::string> value;
        std::optional<Kind> failure;
    };
    // Only the exact top-level key counts: a nested staleDate or one spelled with another case
    // leaves the member absent.
    const Case cases[] = {
        {R"({})", std::nullopt, std::nullopt},
        {R"({"staleDate":null})", std::nullopt, std::nullopt},
        {R"({"staleDate":""})", "", std::nullopt},
        {R"({"staleDate":"2025"})", "2025", std::nullopt},
        {R"({"nested":{"staleDate":"2025"}})", std::nullopt, std::nullopt},
        {R"({"StaleDate":"2025"})", std::nullopt, std::nullopt},
        {R"({"staleDate":5})", std::nullopt, Kind::TypeMismatch},
        {R"({"staleDate":["2025"]})", std::nullopt, Kind::TypeMismatch},
        {R"([])", std::nullopt, Kind::TypeMismatch},
    };
    for (const Case& c : cases) {
        Result<Partial> decoded = JSONDecoder().decode<Partial>(c.json);
        EXPECT_EQ(failureKind(decoded), c.failure) << c.json;
        if (decoded) {
            EXPECT_EQ(decoded.value().staleDate, c.value) << c.json;
        }
    }
}

TEST(DecodingTest, DecodingNothingAcceptsAnyJson)
{
    // Empty reads nothing, so any valid JSON decodes and only unparsable text fails.
    for (const char* json : {"{}", "[]", "3", "null", R"({"a":1})"})
        EXPECT_TRUE(JSONDecoder().decode<Empty>(json)) << json;
    EXPECT_EQ(failureKind(JSONDecoder().decode<Empty>("not json")), Kind::DataCorrupted);
}

TEST(DecodingTest, DescriptionsNameTheCodingPath)
{
    Result<Outer> mismatch = JSONDecoder().decode<Outer>(R"({"inner":{"data":5}})");
    ASSERT_EQ(failureKind(mismatch), Kind::TypeMismatch);
    // The path joins the keys with a dot, outer key first.
    EXPECT_THAT(mismatch.error().localizedDescription(), HasSubstr("\"inner.data\""));
    EXPECT_THAT(mismatch.error().localizedDescription(), HasSubstr("found a number"));

    Result<Outer> missing = JSONDecoder().decode<Outer>(R"({"inner":null})");
    ASSERT_EQ(failureKind(missing), Kind::ValueNotFound);
    EXPECT_THAT(missing.error().localizedDescription(), HasSubstr("\"inner\""));

    Result<Outer> top = JSONDecoder().decode<Outer>("[]");
    ASSERT_EQ(failureKind(top), Kind::TypeMismatch);
    EXPECT_THAT(top.error().localizedDescription(), HasSubstr("the top level"));

    // An error built outside the decoder has no decoding kind.
    EXPECT_EQ(DecodingError::kindOf(Error::withDescription("Other", 1, "x")), std::nullopt);
}

TEST(EncodingTest, WritesKeyedMembers)
{
    const JSONEncoder encoder;
    // The member's text itself looks like JSON; quotes and backslashes are escaped once more, so
    // the backslash before the inner quote becomes three.
    EXPECT_EQ(encoder.encode(Named{R"({"a":"b\"c"})"}).value(), R"({"data":"{\"a\":\"b\\\"c\"}"})");
    EXPECT_EQ(encoder.encode(Named{""}).value(), R"({"data":""})");
    // An absent optional member writes no key at all.
    EXPECT_EQ(encoder.encode(Partial{}).value(), "{}");
    EXPECT_EQ(encoder.encode(Partial{"x"}).value(), R"({"staleDate":"x"})");
    EXPECT_EQ(encoder.encode(Empty{}).value(), "{}");
    EXPECT_EQ(encoder.encode(Outer{Named{"x"}}).value(), R"({"inner":{"data":"x"}})");

    // Whatever is encoded decodes back to the same value.
    const Named original{"line\nbreak \\ \"quoted\" \xC3\xA9"};
    // The value mixes a newline, a backslash, quotes and non-ASCII bytes, each of which must
    // survive encoding and decoding.
    EXPECT_EQ(JSONDecoder().decode<Named>(encoder.encode(original).value()).value().data, original.data);
}

TEST(EncodingTest, RefusesWhatJsonCannotHold)
{
    const JSONEncoder encoder;
    Result<std::string> silent = encoder.encode(Silent{});
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().domain(), EncodingError::kDomain);

    // Text the encoder cannot write makes encode() fail with EncodingError's domain instead of
    // producing output.
    Result<std::string> badText = encoder.encode(Named{"\xFF\xFE"});
    ASSERT_FALSE(badText);
    EXPECT_EQ(badText.error().domain(), EncodingError::kDomain);
}

} // namespace
} // namespace foundation
