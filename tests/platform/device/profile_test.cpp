/*
 * Tests Profile, a table of known device settings with defaults, and its loading from JSON text or
 * files. Loading overrides only the keys present and keeps the other defaults. It rejects unknown
 * keys, wrong types, invalid values and anything that is not a JSON object, with errors in
 * kProfileErrorDomain that name the origin and the offending key. Reading a setting the table
 * lacks, or reading one through the accessor of another type, throws std::logic_error.
 */
#include "platform/device/profile.h"

#include "tests/platform/device/temporary_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace device {
namespace {

using ::testing::HasSubstr;

// Spot-checks a few defaults, then checks that the defaults hold exactly one entry per known
// setting, each with a non-empty meaning.
TEST(ProfileTest, DefaultsDescribeACurrentPhone)
{
    Profile profile;
    EXPECT_EQ(profile.text("systemVersion"), "17.5");
    EXPECT_FALSE(profile.boolean("isiOSAppOnMac"));
    EXPECT_EQ(profile.number("screenWidth"), 393);
    EXPECT_EQ(profile.number("screenHeight"), 852);
    // Every row of the table is present, with a meaning for the reader.
    for (const Setting& setting : Profile::knownSettings()) {
        EXPECT_TRUE(profile.values().contains(setting.key)) << setting.key;
        EXPECT_FALSE(setting.meaning.empty()) << setting.key;
    }
    EXPECT_EQ(profile.values().size(), Profile::knownSettings().size());
}

TEST(ProfileTest, FileOverridesSomeSettingsAndKeepsTheOtherDefaults)
{
    testing_support::TemporaryDirectory directory;
    std::filesystem::path file = directory.path() / "mac.json";
    // screenWidth has a fraction, to show that numbers are not truncated; screenHeight is left out
    // and keeps its default.
    std::ofstream(file) << R"({"systemVersion": "18.0.1", "isiOSAppOnMac": true, "screenWidth": 430.5})";

    foundation::Result<Profile> profile = Profile::fromJsonFile(file);
    ASSERT_TRUE(profile) << profile.error().localizedDescription();
    EXPECT_EQ(profile.value().text("systemVersion"), "18.0.1");
    EXPECT_TRUE(profile.value().boolean("isiOSAppOnMac"));
    EXPECT_EQ(profile.value().number("screenWidth"), 430.5);
    EXPECT_EQ(profile.value().number("screenHeight"), 852);
}

TEST(ProfileTest, WholeNumbersAreNumbers)
{
    // A JSON integer is accepted where a number is expected, not only a value with a fraction.
    foundation::Result<Profile> profile = Profile::fromJson(R"({"screenHeight": 932})", "test");
    ASSERT_TRUE(profile) << profile.error().localizedDescription();
    EXPECT_EQ(profile.value().number("screenHeight"), 932);
}

struct BadProfile {
    const char* json;
    ProfileErrorCode code;
    const char* mentions;
};

TEST(ProfileTest, BadProfilesAreErrorsNamingTheOriginAndTheKey)
{
    // Each case gives an error code and a fragment of the message. Text from the file is quoted
    // with control characters escaped, so an ESC and a newline in a key appear as \x1B and \n.
    // List errors give the index and the JSON type found. Version text with letters or four dotted
    // parts, and a negative width, are invalid values, not wrong types. Empty or truncated text
    // counts as NotAnObject.
    const BadProfile cases[] = {
        {R"({"screenDepth": 3})", ProfileErrorCode::UnknownKey, "\"screenDepth\""},
        {R"({"isiOSAppOnMac": "yes"})", ProfileErrorCode::WrongType, "\"isiOSAppOnMac\" must be a boolean"},
        {R"({"screenWidth": "393"})", ProfileErrorCode::WrongType, "\"screenWidth\" must be a number"},
        {R"({"systemVersion": 17.5})", ProfileErrorCode::WrongType, "\"systemVersion\" must be text"},
        {R"({"systemVersion": null})", ProfileErrorCode::WrongType, "\"systemVersion\""},
        {R"({"signInURLSchemes": "app"})", ProfileErrorCode::WrongType,
         "setting \"signInURLSchemes\" must be a list of texts, not string"},
        {R"({"openableURLSchemes": ["a", 1]})", ProfileErrorCode::WrongType,
         "setting \"openableURLSchemes[1]\" must be text, not integer"},
        {R"({"openableURLSchemes": ["a", "b", null]})", ProfileErrorCode::WrongType,
         "setting \"openableURLSchemes[2]\" must be text, not null"},
        {R"({"openableURLSchemes": ["a", "1x"]})", ProfileErrorCode::InvalidValue, "\"1x\", which is not a URL scheme"},
        // What the file holds is quoted escaped: it reaches a terminal.
        {R"({"screen\u001b[2J\nWidth": 1})", ProfileErrorCode::UnknownKey, "\"screen\\x1B[2J\\nWidth\""},
        {R"({"openableURLSchemes": ["a\rb"]})", ProfileErrorCode::InvalidValue, "\"a\\rb\", which is not"},
        {R"({"systemVersion": "seventeen"})", ProfileErrorCode::InvalidValue, "\"systemVersion\""},
        {R"({"systemVersion": "17.5.1.2"})", ProfileErrorCode::InvalidValue, "\"systemVersion\""},
        {R"({"screenWidth": -1})", ProfileErrorCode::InvalidValue, "\"screenWidth\""},
        {R"([{"systemVersion": "17.5"}])", ProfileErrorCode::NotAnObject, "JSON object"},
        {R"("17.5")", ProfileErrorCode::NotAnObject, "JSON object"},
        {R"({"systemVersion": )", ProfileErrorCode::NotAnObject, "not valid JSON"},
        {"", ProfileErrorCode::NotAnObject, "not valid JSON"},
    };
    for (const BadProfile& bad : cases) {
        SCOPED_TRACE(bad.json);
        // "phone.json" is only a label here, yet every message has to contain it.
        foundation::Result<Profile> profile = Profile::fromJson(bad.json, "phone.json");
        ASSERT_FALSE(profile);
        EXPECT_EQ(profile.error().domain(), kProfileErrorDomain);
        EXPECT_EQ(profile.error().code(), static_cast<std::int64_t>(bad.code));
        EXPECT_THAT(profile.error().localizedDescription(), HasSubstr("phone.json"));
        EXPECT_THAT(profile.error().localizedDescription(), HasSubstr(bad.mentions));
    }
}

TEST(ProfileTest, UnreadableFilesAreErrorsNamingTheFile)
{
    testing_support::TemporaryDirectory directory;
    // Both a missing path and a directory give UnreadableFile, with the full path in the message.
    for (const std::filesystem::path& file : {directory.path() / "missing.json", directory.path()}) {
        foundation::Result<Profile> profile = Profile::fromJsonFile(file);
        ASSERT_FALSE(profile);
        EXPECT_EQ(profile.error().code(), static_cast<std::int64_t>(ProfileErrorCode::UnreadableFile));
        EXPECT_THAT(profile.error().localizedDescription(), HasSubstr(file.string()));
    }
}

TEST(ProfileTest, AskingForASettingTheTableDoesNotHoldIsAProgrammingError)
{
    // Asking for a key outside the table, or reading a text setting as a boolean, throws at once
    // instead of returning a Result.
    Profile profile;
    EXPECT_THROW(profile.text("screenDepth"), std::logic_error);
    EXPECT_THROW(profile.boolean("systemVersion"), std::logic_error);
}

} // namespace
} // namespace device
