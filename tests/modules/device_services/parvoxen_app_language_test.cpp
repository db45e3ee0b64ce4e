// ParvoxenApp's language: the tag it makes of a text and the user's locale,
// and what setLanguage leaves in the user defaults file.

#include "tests/modules/device_services/device_services_test_support.h"

#include "platform/foundation/user_defaults.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace parvoxen::tests {
namespace {

using foundation::Array;
using foundation::Value;
using uikit::tests::SimulatedDevice;
using ::testing::HasSubstr;

// With its own country the text keeps it and its separators become underscores (en-GB gives en_GB,
// zh-Hant-TW gives zh_Hant_TW); without one the user's country is added with a hyphen (de in de_AT
// gives de-AT), and a script is dropped (zh-Hant in en_US gives zh-US).
TEST(ParvoxenAppLanguageTest, TagKeepsTheCountryOrTakesTheUsersOne)
{
    struct Case {
        std::string lang;
        std::string userLocale;
        std::optional<std::string> tag;
    };
    const std::vector<Case> cases = {
        {"en-GB", "en_US", "en_GB"},
        {"pt_BR", "fr_CA", "pt_BR"},
        {"zh-Hant-TW", "en_US", "zh_Hant_TW"},
        {"fr", "fr-CA", "fr-CA"},
        {"de", "de_AT", "de-AT"},
        {"zh-Hant", "en_US", "zh-US"},
        // Neither the text nor the user's locale has a country: the language alone.
        {"fr", "it", "fr"},
        // No language: no tag.
        {"", "en_US", std::nullopt},
        {"garbage", "en_US", std::nullopt},
        {"12", "en_US", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang + " in " + c.userLocale);
        SimulatedDevice device(R"({"locale": ")" + c.userLocale + R"("})");
        // A fresh module per case reads the locale from the device built just above; text with no
        // language found gives no tag.
        EXPECT_EQ(ParvoxenApp().getLanguageTag(c.lang), c.tag);
    }
}

// setLanguage stores a one-item AppleLanguages list holding the tag getLanguageTag makes, and
// writes it to the file at once.
TEST(ParvoxenAppLanguageTest, SetLanguageReplacesTheListAndWritesItAtOnce)
{
    SimulatedDevice device(R"({"locale": "fr_CA"})");
    AppScript script;
    auto module = script.module();
    const auto defaults = foundation::UserDefaults::standard();
    // Nothing stored yet, so no user locale despite the device's fr_CA.
    EXPECT_EQ(module->getUserLocale(), std::nullopt);

    // A second UserDefaults on the same file reads what is on disk, not the first one's memory.
    auto storedOnDisk = [&] { return foundation::UserDefaults(defaults->file()).objectForKey("AppleLanguages"); };
    EXPECT_EQ(script.resolvedOnceRun("m.setLanguage('en-GB')"), Value("<undefined>"));
    EXPECT_EQ(storedOnDisk(), Value(Array{"en_GB"}));
    // fr has no country, so the device's CA is added; fr-CA replaces en_GB rather than joining it.
    EXPECT_EQ(script.resolvedOnceRun("m.setLanguage('fr')"), Value("<undefined>"));
    EXPECT_EQ(storedOnDisk(), Value(Array{"fr-CA"}));
    EXPECT_EQ(module->getUserLocale(), "fr-CA");

    // A text without a language changes nothing and says so; a number is no text.
    runtime::tests::CapturedOutput output;
    // Empty text and text naming no language leave the list alone and log the argument quoted with
    // its newline escaped; null also changes nothing; 42 is rejected by the runtime as a
    // TypeError.
    EXPECT_EQ(script.resolvedOnceRun("m.setLanguage('')"), Value("<undefined>"));
    EXPECT_EQ(script.resolvedOnceRun("m.setLanguage(null)"), Value("<undefined>"));
    EXPECT_EQ(script.resolvedOnceRun("m.setLanguage('no\\nlanguage')"), Value("<undefined>"));
    output.restore();
    EXPECT_THAT(output.standardError(), HasSubstr("setLanguage(\"\") names no language"));
    EXPECT_THAT(output.standardError(), HasSubstr("setLanguage(\"no\\nlanguage\") names no language"));
    EXPECT_EQ(*script.rejected("m.setLanguage(42)").find("name"), Value("TypeError"));
    EXPECT_EQ(storedOnDisk(), Value(Array{"fr-CA"}));
}

// Only a list whose first item is text gives a locale; an empty list, a non-text first item or a
// plain string give none.
TEST(ParvoxenAppLanguageTest, UserLocaleIsTheFirstTextOfTheList)
{
    SimulatedDevice device;
    const auto defaults = foundation::UserDefaults::standard();
    ParvoxenApp module;
    const std::vector<std::pair<Value, std::optional<std::string>>> cases = {
        {Array{"de-AT", "en_US"}, "de-AT"},
        {Array{}, std::nullopt},
        {Array{7, "en"}, std::nullopt},
        {Value("en_GB"), std::nullopt},
    };
    for (const auto& [stored, first] : cases) {
        // Written through the same shared defaults the module reads.
        ASSERT_TRUE(defaults->setObject(stored, "AppleLanguages"));
        EXPECT_EQ(module.getUserLocale(), first);
    }
}

} // namespace
} // namespace parvoxen::tests
