/*
 * Tests the parsing of host command-line arguments into HostOptions and the building of a Device
 * from those options. parse() and errorOf() pass a terminal flag, which decides whether standard
 * input becomes the default control source, and errorOf also fails the test when a list is
 * accepted. The makeDevice tests share MakeDeviceTest, whose options() point at a fresh temporary
 * directory, so each test can check what startup creates, refuses, locks or cleans up. Errors are
 * checked by searching their localized description for the name of what went wrong.
 */
#include "platform/device/host_options.h"

#include "tests/platform/device/temporary_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace device {
namespace {

using Arguments = std::vector<std::string>;

// Defaults terminal to true, so most cases get no implicit control source; DefaultsWithoutOptions
// passes false to test the piped case.
foundation::Result<HostOptions> parse(const Arguments& arguments, bool terminal = true)
{
    return parseHostOptions(arguments, terminal);
}

// Returns the error text of a rejected argument list. If the list is accepted, it records a
// failure and returns an empty string, which never holds the fragment the caller looks for, so
// that search fails as well.
std::string errorOf(const Arguments& arguments)
{
    foundation::Result<HostOptions> options = parse(arguments);
    EXPECT_FALSE(options) << "accepted: " << ::testing::PrintToString(arguments);
    return options ? std::string() : options.error().localizedDescription();
}

// One option, the value given for it, and an accessor that reads that value back as a string.
// Optional fields read as empty when absent.
struct OptionCase {
    std::string name;
    std::string value;
    std::function<std::string(const HostOptions&)> read;
};

TEST(HostOptionsTest, EveryOptionTakesItsValueInBothForms)
{
    // --control appears twice, so both "-" and a file name are checked. The launch URL contains
    // '=', so the name=value form has to split only at the first '=' to give the whole URL back.
    const std::vector<OptionCase> cases = {
        {"--app", "/apps/demo", [](const HostOptions& o) { return o.app.string(); }},
        {"--data", "relative/data", [](const HostOptions& o) { return o.data.string(); }},
        {"--device", "phone.json", [](const HostOptions& o) { return o.deviceProfile.value_or("").string(); }},
        {"--control", "-", [](const HostOptions& o) { return o.control.value_or(""); }},
        {"--control", "commands.txt", [](const HostOptions& o) { return o.control.value_or(""); }},
        {"--device-log", "/tmp/device.log", [](const HostOptions& o) { return o.deviceLog.value_or("").string(); }},
        {"--launch-url", "myapp://open?item=1&x=y", [](const HostOptions& o) { return o.launchURL.value_or(""); }},
    };
    for (const OptionCase& option : cases) {
        // Each case is parsed twice: as two separate arguments, and as one name=value argument.
        for (const Arguments& arguments : {Arguments{option.name, option.value}, Arguments{option.name + "=" + option.value}}) {
            foundation::Result<HostOptions> parsed = parse(arguments);
            // ASSERT ends the test at the first rejected form, so value() is only read from
            // accepted results.
            ASSERT_TRUE(parsed) << arguments.front() << ": " << parsed.error().localizedDescription();
            EXPECT_EQ(option.read(parsed.value()), option.value) << arguments.front();
            // No option turns on help as a side effect.
            EXPECT_FALSE(parsed.value().help);
        }
    }
}

TEST(HostOptionsTest, DefaultsWithoutOptions)
{
    // With no arguments, app is still an absolute path and data is the device's default directory;
    // every optional setting stays empty.
    foundation::Result<HostOptions> onTerminal = parse({}, true);
    ASSERT_TRUE(onTerminal);
    EXPECT_TRUE(onTerminal.value().app.is_absolute()) << onTerminal.value().app;
    EXPECT_EQ(onTerminal.value().data, Device::defaultDataDirectory());
    EXPECT_FALSE(onTerminal.value().deviceProfile);
    EXPECT_FALSE(onTerminal.value().deviceLog);
    EXPECT_FALSE(onTerminal.value().launchURL);
    EXPECT_FALSE(onTerminal.value().control) << "a terminal is no control source by default";

    // When standard input is not a terminal, control defaults to "-", meaning standard input. An
    // explicit --control still takes precedence, as the third parse shows.
    foundation::Result<HostOptions> piped = parse({}, false);
    ASSERT_TRUE(piped);
    EXPECT_EQ(piped.value().control, "-") << "piped standard input is the default control source";

    foundation::Result<HostOptions> chosen = parse({"--control", "file.txt"}, false);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen.value().control, "file.txt");
}

TEST(HostOptionsTest, HelpAndUsage)
{
    // Parsing succeeds once --help is seen, even with an unknown option after it. Giving --help a
    // value with '=' is an error that names --help.
    foundation::Result<HostOptions> help = parse({"--data", "d", "--help", "--whatever"});
    ASSERT_TRUE(help);
    EXPECT_TRUE(help.value().help);
    EXPECT_NE(errorOf({"--help=yes"}).find("--help"), std::string::npos);

    // Every option must appear in the usage text. "--device " has a trailing space so that
    // "--device-log" alone cannot satisfy the search.
    const std::string usage = hostUsage();
    for (const char* option : {"--app", "--data", "--device ", "--control", "--device-log", "--launch-url", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(HostOptionsTest, BadArgumentsAreErrorsNamingThem)
{
    // Each list is paired with a fragment the error must contain. Unknown options are named
    // without their value. Positional arguments, a lone "-" included, are unexpected. An empty
    // value, or an option where a value should be, counts as missing. A repeat is caught across
    // both forms. A launch URL without a scheme is quoted back.
    const std::vector<std::pair<Arguments, std::string>> cases = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--bogus=1"}, "unknown option \"--bogus\""},
        {{"-a"}, "unknown option \"-a\""},
        {{"stray"}, "unexpected argument \"stray\""},
        {{"--data", "d", "-"}, "unexpected argument \"-\""},
        {{"--app"}, "--app needs a value"},
        {{"--app="}, "--app needs a value"},
        {{"--app", ""}, "--app needs a value"},
        {{"--control", "--data", "d"}, "--control needs a value"},
        {{"--data", "a", "--data=b"}, "--data is given twice"},
        {{"--launch-url", "no scheme here"}, "--launch-url \"no scheme here\""},
        {{"--launch-url=relative/path"}, "--launch-url \"relative/path\""},
    };
    for (const auto& [arguments, expected] : cases) {
        const std::string error = errorOf(arguments);
        EXPECT_NE(error.find(expected), std::string::npos) << "got: " << error;
    }
}

// Fixture that gives each test a fresh temporary directory. options() uses it as the app and puts
// data two levels below it, where nothing exists yet, so tests can see whether makeDevice creates
// it.
class MakeDeviceTest : public ::testing::Test {
protected:
    HostOptions options() const
    {
        HostOptions options;
        options.app = directory.path();
        options.data = directory.path() / "new" / "data";
        return options;
    }

    testing_support::TemporaryDirectory directory;
};

TEST_F(MakeDeviceTest, BuildsTheDeviceTheOptionsDescribe)
{
    // The profile file sets two known keys, so the checks below can tell file values from
    // defaults.
    std::ofstream(directory.path() / "phone.json") << R"({"screenWidth": 430, "isiOSAppOnMac": true})";
    HostOptions given = options();
    given.deviceProfile = directory.path() / "phone.json";
    given.deviceLog = directory.path() / "device.log";

    // A successful start creates the missing data directory, keeps both given paths, loads the
    // profile and opens the log file for recording.
    foundation::Result<Device> device = makeDevice(given);
    ASSERT_TRUE(device) << device.error().localizedDescription();
    EXPECT_TRUE(std::filesystem::is_directory(given.data));
    EXPECT_EQ(device.value().dataDirectory(), given.data);
    EXPECT_EQ(device.value().applicationDirectory(), given.app);
    EXPECT_EQ(device.value().profile().number("screenWidth"), 430);
    EXPECT_TRUE(device.value().profile().boolean("isiOSAppOnMac"));
    EXPECT_TRUE(device.value().log().isRecording());
    EXPECT_TRUE(std::filesystem::exists(*given.deviceLog));
}

TEST_F(MakeDeviceTest, WithoutProfileOrLogTheDeviceHasDefaultsAndAbsolutePaths)
{
    HostOptions given = options();
    // A relative data path is resolved against the working directory at the moment of makeDevice.
    // The working directory is changed only around that call and restored before any ASSERT could
    // return early and leave it changed.
    given.data = "relative-data";
    const std::filesystem::path workingDirectory = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    foundation::Result<Device> device = makeDevice(given);
    std::filesystem::current_path(workingDirectory);

    ASSERT_TRUE(device) << device.error().localizedDescription();
    // Without a profile file the device has the default Profile, and without a log path nothing is
    // recorded.
    EXPECT_EQ(device.value().profile(), Profile());
    EXPECT_FALSE(device.value().log().isRecording());
    EXPECT_TRUE(device.value().dataDirectory().is_absolute());
    EXPECT_TRUE(std::filesystem::is_directory(directory.path() / "relative-data"));
}

TEST_F(MakeDeviceTest, ABadProfileIsAnErrorNamingFileAndKeyAndTouchesNothing)
{
    const std::filesystem::path log = directory.path() / "device.log";
    std::ofstream(log) << "an earlier run\n";
    // The misspelt key is not in the profile table, so loading fails. The log already holds one
    // line, so a truncation would show in its size.
    std::ofstream(directory.path() / "phone.json") << R"({"screenWidht": 430})";
    HostOptions given = options();
    given.deviceProfile = directory.path() / "phone.json";
    given.deviceLog = log;

    foundation::Result<Device> device = makeDevice(given);
    ASSERT_FALSE(device);
    const std::string error = device.error().localizedDescription();
    EXPECT_NE(error.find("phone.json"), std::string::npos) << error;
    EXPECT_NE(error.find("screenWidht"), std::string::npos) << error;
    // A bad profile has to stop startup before the data directory is created or the log is opened.
    EXPECT_FALSE(std::filesystem::exists(given.data)) << "no data directory for a failed start";
    EXPECT_EQ(std::filesystem::file_size(log), std::string("an earlier run\n").size()) << "the old log is kept";
}

TEST_F(MakeDeviceTest, UnusablePathsAreErrorsNamingThem)
{
    std::ofstream(directory.path() / "a-file") << "x";
    struct Case {
        std::function<void(HostOptions&)> change;
        std::string named;
    };
    // Each case changes one path of otherwise valid options: a missing app, or an app that is a
    // regular file; data that is, or runs through, a regular file; a missing profile; a log in a
    // missing directory; and a .lock that is a directory. The error must name the part at fault.
    const std::vector<Case> cases = {
        {[&](HostOptions& o) { o.app = directory.path() / "missing-bundle"; }, "missing-bundle"},
        {[&](HostOptions& o) { o.app = directory.path() / "a-file"; }, "a-file"},
        {[&](HostOptions& o) { o.data = directory.path() / "a-file"; }, "a-file"},
        {[&](HostOptions& o) { o.data = directory.path() / "a-file" / "below"; }, "a-file"},
        {[&](HostOptions& o) { o.deviceProfile = directory.path() / "missing.json"; }, "missing.json"},
        {[&](HostOptions& o) { o.deviceLog = directory.path() / "missing-dir" / "device.log"; }, "missing-dir"},
        {[&](HostOptions& o) {
             // Because .lock is created as a directory, the lock file cannot be opened, and the
             // message has to give that path.
             o.data = directory.path() / "lock-is-a-directory";
             std::filesystem::create_directories(o.data / ".lock");
         },
         "lock-is-a-directory/.lock cannot be opened"},
    };
    for (const Case& testCase : cases) {
        HostOptions given = options();
        testCase.change(given);
        foundation::Result<Device> device = makeDevice(given);
        ASSERT_FALSE(device) << testCase.named;
        EXPECT_NE(device.error().localizedDescription().find(testCase.named), std::string::npos)
            << device.error().localizedDescription();
    }
}

TEST_F(MakeDeviceTest, OneDeviceAtATimeOnADataDirectory)
{
    // While a Device holds the data directory's .lock, a second makeDevice with the same options
    // is refused with an exact message and must leave the first device's log untouched.
    const std::filesystem::path log = directory.path() / "device.log";
    HostOptions given = options();
    given.deviceLog = log;
    // Kept in an optional so that reset() can destroy the first device, and its lock with it,
    // partway through the test.
    std::optional<foundation::Result<Device>> first(makeDevice(given));
    ASSERT_TRUE(*first) << first->error().localizedDescription();
    // Writing the log after the first start gives it a known size to compare against after the
    // refused start.
    std::ofstream(log) << "the first host's log\n";

    foundation::Result<Device> second = makeDevice(given);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().localizedDescription(),
              "the data directory " + given.data.string() + " is in use by another host (" +
                  (given.data / ".lock").string() + " is held by another process)");
    EXPECT_EQ(std::filesystem::file_size(log), std::string("the first host's log\n").size())
        << "the refused host truncated the first one's log";

    first.reset();
    EXPECT_TRUE(makeDevice(given)) << "the lock ends with the device that held it";
}

// What a crash in the middle of an atomic write leaves behind goes at start;
// nothing else does.
TEST_F(MakeDeviceTest, TemporaryFilesOfInterruptedWritesAreRemovedAtStart)
{
    // Only regular files count as leftovers. Their name is a leading dot, a target name, ".tmp-"
    // and exactly six letters or digits, and they may sit at any depth inside the data directory.
    // Symlinked directories are not followed.
    const HostOptions given = options();
    const std::filesystem::path outside = directory.path() / "outside";
    struct Entry {
        std::filesystem::path path;
        bool removed;
    };
    // Each entry says whether startup should delete it. Three match the pattern at different
    // depths. Each of the rest differs by one trait, such as a missing target name, no leading
    // dot, the wrong length, an underscore, a trailing suffix, or a path reached through a link.
    const std::vector<Entry> entries = {
        {given.data / "Library" / "Preferences" / ".com.example.plist.tmp-Ab12Z9", true},
        {given.data / "activities" / ".activities.json.tmp-000000", true},
        {given.data / ".a.tmp-zzzzzz", true},
        {given.data / "Library" / "Preferences" / "com.example.plist", false},
        {given.data / "Library" / "Preferences" / "com.example.plist.corrupt-20240101T000000Z", false},
        {given.data / ".tmp-Ab12Z9", false},            // names no target
        {given.data / "x.plist.tmp-Ab12Z9", false},     // not hidden
        {given.data / ".x.plist.tmp-Ab12Z", false},     // five characters
        {given.data / ".x.plist.tmp-Ab12Z9a", false},   // seven
        {given.data / ".x.plist.tmp-Ab_2Z9", false},    // one mkostemp never picks
        {given.data / ".x.plist.tmp-Ab12Z9.bak", false},
        {given.data / "linked" / ".x.plist.tmp-Ab12Z9", false}, // behind a link out of the directory
        {outside / ".x.plist.tmp-Ab12Z9", false},
    };
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(given.data);
    // The link makes the outside directory reachable from inside the data directory, so the
    // cleanup must not follow directory links.
    std::filesystem::create_directory_symlink(outside, given.data / "linked");
    for (const Entry& entry : entries) {
        std::filesystem::create_directories(entry.path.parent_path());
        std::ofstream(entry.path) << "x";
    }
    // A directory with a matching name is kept; only files are removed.
    std::filesystem::create_directory(given.data / ".dir.tmp-Ab12Z9"); // a directory, not a file

    // Standard error is captured to check that each removed file is reported by its full path and
    // that no kept entry is mentioned.
    testing::internal::CaptureStderr();
    foundation::Result<Device> device = makeDevice(given);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(device) << device.error().localizedDescription();

    for (const Entry& entry : entries) {
        EXPECT_EQ(std::filesystem::exists(entry.path), !entry.removed) << entry.path;
        EXPECT_EQ(log.find(entry.path.string()) != std::string::npos, entry.removed) << log;
    }
    EXPECT_TRUE(std::filesystem::is_directory(given.data / ".dir.tmp-Ab12Z9"));
}

} // namespace
} // namespace device
