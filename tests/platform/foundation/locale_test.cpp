/*
 * Checks Locale parsing and the current locale. Identifiers in hyphenated tag form or underscore
 * form are canonicalized to underscores, with a lowercase language and an uppercase region, and
 * they yield language and country codes. Anything that names no language becomes the empty locale.
 * The current locale comes from the active test profile and is en_US without one. A profile whose
 * locale names no language is refused as an invalid value.
 */
#include "platform/foundation/locale.h"

#include "tests/platform/device/scoped_profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

TEST(LocaleTest, ReadsLocaleIdentifiersAndLanguageTags)
{
    struct Case {
        std::string identifier;
        const char* canonical;
        const char* language;
        std::optional<std::string> country;
    };
    // A script subtag such as Hant stays in the identifier but is not a country, while a numeric
    // region such as 419 is. A tag's -u-ca- extension turns into the @calendar= keyword.
    const Case cases[] = {
        {"en-GB", "en_GB", "en", "GB"},
        {"en_GB", "en_GB", "en", "GB"},
        {"EN-gb", "en_GB", "en", "GB"},
        {"fr", "fr", "fr", std::nullopt},
        {"de_AT", "de_AT", "de", "AT"},
        {"zh-Hant-TW", "zh_Hant_TW", "zh", "TW"},
        {"sr_Latn", "sr_Latn", "sr", std::nullopt},
        {"es-419", "es_419", "es", "419"},
        {"en_US_POSIX", "en_US_POSIX", "en", "US"},
        {"en-US-u-ca-buddhist", "en_US@calendar=buddhist", "en", "US"},
        {"de_AT@calendar=gregorian", "de_AT@calendar=gregorian", "de", "AT"},
        {"en-", "en", "en", std::nullopt},
        // Identifiers that name no language: the locale of none.
        {"", "", "", std::nullopt},
        {"root", "", "", std::nullopt},
        {"und", "", "", std::nullopt},
        {"_GB", "", "", std::nullopt},
        {"-GB", "", "", std::nullopt},
        {"12", "", "", std::nullopt},
        {"a", "", "", std::nullopt},
        {"garbage", "", "", std::nullopt},
        {"en GB", "", "", std::nullopt},
        {"en_GB!", "", "", std::nullopt},
        {"en\xff", "", "", std::nullopt},
        {std::string("en\0GB", 5), "", "", std::nullopt},
        {std::string(10000, 'e'), "", "", std::nullopt},
        {"!!!", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        Locale locale(c.identifier);
        EXPECT_EQ(locale.localeIdentifier(), c.canonical);
        EXPECT_EQ(locale.languageCode(), c.language);
        EXPECT_EQ(locale.countryCode(), c.country);
    }
}

TEST(LocaleTest, CurrentLocaleIsTheProfilesAndDefaultsToUnitedStatesEnglish)
{
    // Before the ScopedProfile below is made, no profile sets a locale, so the current one is
    // en_US; afterwards its fr-CA is reported canonicalized as fr_CA.
    EXPECT_EQ(Locale::currentLocale(), Locale("en_US"));
    EXPECT_EQ(Locale::currentLocale().countryCode(), "US");

    testing_support::ScopedProfile canada(R"({"locale": "fr-CA"})");
    EXPECT_EQ(Locale::currentLocale().localeIdentifier(), "fr_CA");
    EXPECT_EQ(Locale::currentLocale().countryCode(), "CA");
}

TEST(LocaleTest, TheProfileRefusesALocaleWithoutLanguage)
{
    // Each of these reduces to the locale of none in the table above, which the profile treats as
    // an invalid value for its "locale" key.
    for (const char* json : {R"({"locale": ""})", R"({"locale": "garbage"})", R"({"locale": "_GB"})"}) {
        SCOPED_TRACE(json);
        auto profile = device::Profile::fromJson(json, "phone.json");
        ASSERT_FALSE(profile);
        EXPECT_EQ(profile.error().code(), static_cast<std::int64_t>(device::ProfileErrorCode::InvalidValue));
        EXPECT_THAT(profile.error().localizedDescription(), testing::HasSubstr("\"locale\""));
    }
}

} // namespace
} // namespace foundation
