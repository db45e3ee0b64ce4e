/*
 * Checks the dictionary-entry readers against one shared table of entries. Each reader returns a
 * converted value when the entry's kind fits, and nullopt otherwise, including for a missing key
 * or null. Numbers become text, strings that parse wholly as finite numbers become numbers, and
 * numbers and the string "true" become booleans. Strings become web or file URLs, with relative
 * and ~ paths resolved.
 */
#include "platform/runtime/views/dictionary_entry.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace runtime {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;

// Each key names the case it holds. "partly", "infinite" and "empty" are strings that must not
// pass as numbers.
const Dictionary kEntries{
    {"text", "hello"},   {"integer", 42},        {"real", 2.5},       {"true", true},
    {"false", false},    {"numeric", "12.5"},    {"partly", "12abc"}, {"infinite", "inf"},
    {"null", nullptr},   {"list", Array{1, 2}},  {"object", Dictionary{{"a", 1}}},
    {"word", "true"},    {"zero", 0},            {"empty", ""},
    {"url", "https://example.com/a?b=1"},        {"path", "/tmp/some file.png"},
    {"relative", "assets/icon.png"},              {"home", "~/pictures/a.png"},
};

TEST(DictionaryEntryTest, Text)
{
    EXPECT_EQ(entryText(kEntries, "text"), "hello");
    // Numbers convert to their text, for example 42 becomes "42". Booleans, lists and null give no
    // text.
    EXPECT_EQ(entryText(kEntries, "integer"), "42");
    EXPECT_EQ(entryText(kEntries, "real"), "2.5");
    EXPECT_EQ(entryText(kEntries, "true"), std::nullopt);
    EXPECT_EQ(entryText(kEntries, "list"), std::nullopt);
    EXPECT_EQ(entryText(kEntries, "null"), std::nullopt);
    EXPECT_EQ(entryText(kEntries, "missing"), std::nullopt);
}

TEST(DictionaryEntryTest, Number)
{
    EXPECT_EQ(entryNumber(kEntries, "integer"), 42.0);
    EXPECT_EQ(entryNumber(kEntries, "real"), 2.5);
    // A boolean reads as a number: true becomes 1.0.
    EXPECT_EQ(entryNumber(kEntries, "true"), 1.0);
    EXPECT_EQ(entryNumber(kEntries, "numeric"), 12.5);
    // "12abc" only partly parses and "inf" is not finite, so both are refused.
    EXPECT_EQ(entryNumber(kEntries, "partly"), std::nullopt);
    EXPECT_EQ(entryNumber(kEntries, "infinite"), std::nullopt);
    EXPECT_EQ(entryNumber(kEntries, "empty"), std::nullopt);
    EXPECT_EQ(entryNumber(kEntries, "object"), std::nullopt);
    EXPECT_EQ(entryNumber(kEntries, "null"), std::nullopt);
}

TEST(DictionaryEntryTest, Bool)
{
    EXPECT_EQ(entryBool(kEntries, "true"), true);
    EXPECT_EQ(entryBool(kEntries, "false"), false);
    // A nonzero number reads as true and zero as false. The string "true" is accepted, but "hello"
    // gives nullopt.
    EXPECT_EQ(entryBool(kEntries, "integer"), true);
    EXPECT_EQ(entryBool(kEntries, "zero"), false);
    EXPECT_EQ(entryBool(kEntries, "word"), true);
    EXPECT_EQ(entryBool(kEntries, "text"), std::nullopt);
    EXPECT_EQ(entryBool(kEntries, "list"), std::nullopt);
    EXPECT_EQ(entryBool(kEntries, "missing"), std::nullopt);
}

TEST(DictionaryEntryTest, URL)
{
    auto web = entryURL(kEntries, "url");
    ASSERT_TRUE(web);
    EXPECT_EQ(web->absoluteString(), "https://example.com/a?b=1");

    auto file = entryURL(kEntries, "path");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(file->path(), "/tmp/some file.png");

    auto relative = entryURL(kEntries, "relative");
    ASSERT_TRUE(relative);
    // A relative path is resolved against the current working directory at the time of the call.
    EXPECT_EQ(relative->path(), (std::filesystem::current_path() / "assets/icon.png").string());

    // The ~ case is checked only when HOME is set.
    if (const char* home = std::getenv("HOME")) {
        auto inHome = entryURL(kEntries, "home");
        ASSERT_TRUE(inHome);
        EXPECT_EQ(inHome->path(), (std::filesystem::path(home) / "pictures/a.png").string());
    }

    // An empty string gives no URL, and neither does a number.
    EXPECT_EQ(entryURL(kEntries, "empty"), std::nullopt);
    EXPECT_EQ(entryURL(kEntries, "integer"), std::nullopt);
    EXPECT_EQ(entryURL(kEntries, "null"), std::nullopt);
}

TEST(DictionaryEntryTest, ArrayAndDictionary)
{
    // Arrays and dictionaries are never read as each other, and null reads as neither.
    EXPECT_EQ(entryArray(kEntries, "list"), (Array{1, 2}));
    EXPECT_EQ(entryArray(kEntries, "object"), std::nullopt);
    EXPECT_EQ(entryArray(kEntries, "text"), std::nullopt);
    EXPECT_EQ(entryDictionary(kEntries, "object"), (Dictionary{{"a", 1}}));
    EXPECT_EQ(entryDictionary(kEntries, "list"), std::nullopt);
    EXPECT_EQ(entryDictionary(kEntries, "null"), std::nullopt);
}

} // namespace
} // namespace runtime
