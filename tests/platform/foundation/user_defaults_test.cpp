/*
 * Tests UserDefaults, a key-value store kept in an XML property list file. Values persist across
 * instances after synchronize, and values a property list cannot hold are refused without changing
 * anything. Leftover temporary files are ignored, unreadable files are moved aside with a warning
 * on standard error, and values that could not be saved are dropped at load. The fixture gives
 * each test a fresh temporary root with Library/Preferences beneath it. othersIn shows leftovers
 * and set-aside copies by listing everything in that directory except the store file.
 */
#include "platform/foundation/user_defaults.h"

#include "platform/device/device.h"
#include "platform/foundation/property_list.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/platform/foundation/file_contents.h"
#include "tests/platform/foundation/property_list_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

namespace foundation {
namespace {

using ::testing::HasSubstr;

void writeFile(const std::filesystem::path& file, const std::string& bytes)
{
    // The parent directories are created first because an ofstream opened in a missing directory
    // fails without throwing, and the write then does nothing.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Files in `directory` other than `except`.
std::vector<std::filesystem::path> othersIn(const std::filesystem::path& directory, const std::filesystem::path& except)
{
    // Entries come in directory-iterator order, which is unspecified, so callers only compare
    // counts or a single entry.
    std::vector<std::filesystem::path> others;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path() != except)
            others.push_back(entry.path());
    }
    return others;
}

class UserDefaultsTest : public testing::Test {
protected:
    // This layout under the device root is the one the standard-store test expects standard() to
    // use.
    std::filesystem::path preferences() const { return root_.path() / "Library" / "Preferences"; }
    std::filesystem::path file() const { return preferences() / "com.example.test.plist"; }

    testing_support::TemporaryDirectory root_;
};

// One value of each kind a property list holds, including a non-ASCII string and an array of
// dictionaries.
const Dictionary kSample = {
    {"text", "héllo"},
    {"count", 42},
    {"ratio", 0.25},
    {"flag", true},
    {"when", Date{1718000000}}, // XML property lists keep whole seconds
    {"bytes", Bytes{{0, 1, 255}}},
    {"AppLifecycleTracker_Events", Array{Dictionary{{"state", "active"}, {"timestamp", 1.5}}}},
};

TEST_F(UserDefaultsTest, ValuesPersistAcrossRecreationOfTheStore)
{
    {
        // The inner scope ends the first store before reloading, so the second store sees only
        // what reached the file.
        UserDefaults defaults(file());
        for (const auto& [key, value] : kSample)
            ASSERT_TRUE(defaults.setObject(value, key));
        ASSERT_TRUE(defaults.setObject("gone soon", "removed"));
        // A key that is set and then removed before synchronize must not appear in the reloaded
        // store.
        defaults.removeObjectForKey("removed");
        EXPECT_TRUE(defaults.hasUnsavedChanges());
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_FALSE(defaults.hasUnsavedChanges());
    }
    UserDefaults reloaded(file());
    for (const auto& [key, value] : kSample)
        EXPECT_EQ(reloaded.objectForKey(key), value) << key;
    EXPECT_EQ(reloaded.objectForKey("removed"), std::nullopt);
    // The file is a real XML property list.
    EXPECT_THAT(testing_support::fileContents(file()), HasSubstr("<plist"));
}

TEST_F(UserDefaultsTest, ArrayForKeyAnswersOnlyArrays)
{
    UserDefaults defaults(file());
    ASSERT_TRUE(defaults.setObject(Array{"en"}, "AppleLanguages"));
    ASSERT_TRUE(defaults.setObject("en", "NotAnArray"));
    EXPECT_EQ(defaults.arrayForKey("AppleLanguages"), (Array{"en"}));
    EXPECT_EQ(defaults.arrayForKey("NotAnArray"), std::nullopt);
    EXPECT_EQ(defaults.arrayForKey("Missing"), std::nullopt);
}

TEST_F(UserDefaultsTest, ValuesAPropertyListCannotHoldAreRefusedAndChangeNothing)
{
    UserDefaults defaults(file());
    ASSERT_TRUE(defaults.setObject("consent", "IABTCF_TCString"));
    ASSERT_TRUE(defaults.synchronize());
    const std::string onDisk = testing_support::fileContents(file());

    struct Case {
        Value value;
        const char* path;
    };
    // Each path string names where the bad element sits: the top-level key, then an index and key,
    // then a key inside a dictionary. Both the error text and the log must contain it. A top-level
    // Null, a nullptr inside an array and a string of invalid UTF-8 are all refused.
    const Case cases[] = {
        {Null{}, "IABTCF_TCString"},
        {Array{"a", Dictionary{{"inner", nullptr}}}, "IABTCF_TCString[1].inner"},
        {Dictionary{{"bad", std::string("\xff\xfe")}}, "IABTCF_TCString.bad"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Status refused = defaults.setObject(c.value, "IABTCF_TCString");
        std::string log = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(refused) << c.path;
        EXPECT_EQ(refused.error().domain(), kCocoaErrorDomain);
        EXPECT_EQ(refused.error().code(), kPropertyListWriteInvalidError);
        EXPECT_THAT(refused.error().localizedDescription(), HasSubstr(c.path));
        EXPECT_THAT(log, HasSubstr(c.path));
    }
    testing::internal::CaptureStderr();
    // setValue applies the same check. A top-level Null there removes the key, as the next test
    // shows, so the refused case nests the null inside an array.
    EXPECT_FALSE(defaults.setValue(Array{nullptr}, "IABTCF_TCString"));
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(defaults.objectForKey("IABTCF_TCString"), Value("consent"));
    // Refused sets leave nothing pending, and synchronize then leaves the file's bytes as they
    // were.
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(testing_support::fileContents(file()), onDisk);
}

TEST_F(UserDefaultsTest, SettingNoValueByKeyRemovesTheKey)
{
    UserDefaults defaults(file());
    ASSERT_TRUE(defaults.setValue("consent", "IABTCF_TCString"));
    ASSERT_TRUE(defaults.setValue(Null{}, "IABTCF_TCString"));
    EXPECT_EQ(defaults.objectForKey("IABTCF_TCString"), std::nullopt);
}

TEST_F(UserDefaultsTest, AnInterruptedWriteLeavesTheOldContentAndIsNotReadAsData)
{
    {
        UserDefaults defaults(file());
        ASSERT_TRUE(defaults.setObject("old", "key"));
        ASSERT_TRUE(defaults.synchronize());
    }
    // Produces the bytes a full write of the new value would give, to plant as leftovers.
    Result<std::string> newer = toPropertyList(Value(Dictionary{{"key", "new"}}), PropertyListFormat::XML);
    ASSERT_TRUE(newer);
    // What a crash leaves behind: a temporary file cut short, or one written in
    // full whose rename never happened.
    const std::string leftovers[] = {newer.value().substr(0, newer.value().size() / 2), newer.value()};
    for (const std::string& leftover : leftovers) {
        // The same name is reused for both leftovers; the end of each round removes it.
        std::filesystem::path temporary = preferences() / ".com.example.test.plist.tmp-Xq3z9a";
        writeFile(temporary, leftover);

        UserDefaults reloaded(file());
        EXPECT_EQ(reloaded.objectForKey("key"), Value("old"));
        EXPECT_EQ(std::filesystem::exists(temporary), true); // Not taken for the store, nor moved aside as corrupt.
        EXPECT_EQ(othersIn(preferences(), file()), std::vector<std::filesystem::path>{temporary});
        // And the next write goes through beside it.
        ASSERT_TRUE(reloaded.setObject("newer", "key"));
        ASSERT_TRUE(reloaded.synchronize());
        EXPECT_EQ(UserDefaults(file()).objectForKey("key"), Value("newer"));
        // Removing the leftover and writing "old" back resets the file and the directory before
        // the next leftover.
        std::filesystem::remove(temporary);
        ASSERT_TRUE(reloaded.setObject("old", "key"));
        ASSERT_TRUE(reloaded.synchronize());
    }
    EXPECT_TRUE(othersIn(preferences(), file()).empty()) << "a synchronize left a temporary file";
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsMovedAsideAndTheStoreStartsEmpty)
{
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    };
    // Five ways the store file can fail to load, the last being a directory in the file's place.
    const Case cases[] = {
        {"garbage", [](const auto& path) { writeFile(path, "\x01\x02 not a plist"); }},
        {"torn XML", [](const auto& path) { writeFile(path, "<?xml version=\"1.0\"?><plist><dict><key>a</key><str"); }},
        {"empty", [](const auto& path) { writeFile(path, ""); }},
        {"not a dictionary", [](const auto& path) { writeFile(path, "<plist><array><string>a</string></array></plist>"); }},
        {"a directory", [](const auto& path) { std::filesystem::create_directories(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(preferences());
        c.make(file());
        // A directory has no contents to compare, so only the fact that it was moved aside is
        // checked for it.
        const bool wasDirectory = std::filesystem::is_directory(file());
        const std::string original = wasDirectory ? "" : testing_support::fileContents(file());

        testing::internal::CaptureStderr();
        UserDefaults defaults(file());
        std::string warning = testing::internal::GetCapturedStderr();

        EXPECT_EQ(defaults.objectForKey("key"), std::nullopt);
        std::vector<std::filesystem::path> aside = othersIn(preferences(), file());
        ASSERT_EQ(aside.size(), 1u);
        // The moved file is named after the store with ".corrupt-" and a suffix, and the warning
        // names both paths.
        EXPECT_THAT(aside[0].filename().string(), testing::StartsWith("com.example.test.plist.corrupt-"));
        EXPECT_THAT(warning, HasSubstr(file().string()));
        EXPECT_THAT(warning, HasSubstr(aside[0].string()));
        if (!wasDirectory) {
            EXPECT_EQ(testing_support::fileContents(aside[0]), original);
        }

        // Once the bad file is out of the way, the store saves to the original path again.
        ASSERT_TRUE(defaults.setObject("value", "key"));
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(UserDefaults(file()).objectForKey("key"), Value("value"));
    }
}

// A value the store reads but could not write back would make every later save
// fail: it is left out at load, the untouched file kept aside, and the other
// values kept and saved at once.
TEST_F(UserDefaultsTest, ValuesTheStoreCannotKeepAreSetAsideAndTheRestKept)
{
    using testing_support::binaryDictionaryWithDate; // {"a": "x", "k": <date>, "z": 1}
    // Builds a dictionary with keys a, k and z, where only k's element varies.
    const auto xml = [](const std::string& value) {
        return "<plist version=\"1.0\"><dict><key>a</key><string>x</string><key>k</key>" + value +
               "<key>z</key><integer>1</integer></dict></plist>";
    };
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each value here parses but could not be written back: a date in year 0, an integer above the
    // signed 64-bit range, and binary dates that are far out of range or not finite.
    const Case cases[] = {
        {"XML date in year 0", xml("<date>0000-01-01T00:00:00Z</date>")},
        {"XML integer 2^64 - 1", xml("<integer>18446744073709551615</integer>")},
        {"binary date 1e300", binaryDictionaryWithDate(1e300)},
        {"binary date -1e300", binaryDictionaryWithDate(-1e300)},
        {"binary date NaN", binaryDictionaryWithDate(std::nan(""))},
        {"binary date infinity", binaryDictionaryWithDate(infinity)},
        {"binary date -infinity", binaryDictionaryWithDate(-infinity)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(preferences());
        writeFile(file(), c.bytes);

        testing::internal::CaptureStderr();
        UserDefaults defaults(file());
        const std::string warning = testing::internal::GetCapturedStderr();

        EXPECT_EQ(defaults.objectForKey("a"), Value("x"));
        EXPECT_EQ(defaults.objectForKey("z"), Value(1));
        EXPECT_EQ(defaults.objectForKey("k"), std::nullopt);
        std::vector<std::filesystem::path> aside = othersIn(preferences(), file());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(testing_support::fileContents(aside[0]), c.bytes) << "the original is kept untouched";
        EXPECT_THAT(warning, HasSubstr(file().string()));
        EXPECT_THAT(warning, HasSubstr(aside[0].string()));
        // The warning names the dropped key as "(at k)" and counts the two values kept, a and z.
        EXPECT_THAT(warning, HasSubstr("(at k)"));
        EXPECT_THAT(warning, HasSubstr("kept its 2 other values"));

        // The file already holds what the store kept, and saving works from now on.
        EXPECT_FALSE(defaults.hasUnsavedChanges());
        // Reading through a second instance shows that the kept values were already saved without
        // a synchronize.
        EXPECT_EQ(UserDefaults(file()).objectForKey("a"), Value("x"));
        ASSERT_TRUE(defaults.setObject("later", "b"));
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(UserDefaults(file()).objectForKey("b"), Value("later"));
        // Still exactly one set-aside file, so the later save left no temporary file or extra
        // copy.
        EXPECT_EQ(othersIn(preferences(), file()).size(), 1u);
    }
}

TEST_F(UserDefaultsTest, SecondCorruptFileInTheSameSecondGetsItsOwnName)
{
    // Two loads of garbage, each moving the file aside; a count of two shows the second did not
    // replace the first.
    for (int round = 0; round < 2; ++round) {
        writeFile(file(), "garbage");
        testing::internal::CaptureStderr();
        UserDefaults defaults(file());
        // The warning is captured only to keep it out of the test output.
        testing::internal::GetCapturedStderr();
    }
    // Two files moved aside, neither replaced the other (or both seconds differ).
    EXPECT_EQ(othersIn(preferences(), file()).size(), 2u);
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheChangesForTheNextSynchronize)
{
    // A regular file where a directory is needed makes it impossible to create Preferences under
    // it.
    std::filesystem::path blocker = root_.path() / "blocker";
    writeFile(blocker, "a file where a directory should be");
    UserDefaults defaults(blocker / "Preferences" / "x.plist");
    ASSERT_TRUE(defaults.setObject("kept", "key"));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(defaults.synchronize());
    // The failed save is logged, and the log names the blocking path.
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(blocker.string()));
    EXPECT_TRUE(defaults.hasUnsavedChanges());

    // Once the blocker is gone, the change kept pending from the failed save reaches the file.
    std::filesystem::remove(blocker);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(blocker / "Preferences" / "x.plist").objectForKey("key"), Value("kept"));
}

// A minimal bundle Info.plist whose CFBundleIdentifier gives the store file its name,
// com.example.test.plist.
constexpr const char* kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.test</string></dict></plist>
)";

TEST_F(UserDefaultsTest, StandardIsTheApplicationDomainOfTheCurrentDevice)
{
    std::filesystem::path app = root_.path() / "app";
    writeFile(app / "Info.plist", kInfoPlist);
    {
        // The device root is root_ and the app directory is app. While the device is scoped,
        // standard() hands back the same shared_ptr each time.
        device::ScopedDevice scoped(device::Device(device::Profile(), root_.path(), app));
        std::shared_ptr<UserDefaults> standard = UserDefaults::standard();
        EXPECT_EQ(standard->file(), file());
        EXPECT_EQ(UserDefaults::standard(), standard);
    }
    // When the app directory has no Info.plist, the test program's name is used for the file.
    std::filesystem::path bare = root_.path() / "bare";
    std::filesystem::create_directories(bare);
    device::ScopedDevice other(device::Device(device::Profile(), root_.path() / "other", bare));
    EXPECT_EQ(UserDefaults::standard()->file(),
              root_.path() / "other" / "Library" / "Preferences" / "user_defaults_test.plist");
}

TEST_F(UserDefaultsTest, TheStandardStoreKeepsUnsynchronizedChangesAtNormalExit)
{
    std::filesystem::path app = root_.path() / "app";
    writeFile(app / "Info.plist", kInfoPlist);
    // The block runs in a child process that sets a value and exits with no synchronize. The
    // parent then reads the file to check that the value was saved at exit.
    EXPECT_EXIT(
        {
            // Kept to the end: exit() does not unwind, as at the end of the program.
            static auto* scoped = new device::ScopedDevice(device::Device(device::Profile(), root_.path(), app));
            (void)scoped;
            UserDefaults::standard()->setValue("consent", "IABTCF_TCString");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(UserDefaults(file()).objectForKey("IABTCF_TCString"), Value("consent"));
}

} // namespace
} // namespace foundation
