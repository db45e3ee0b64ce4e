/*
 * Tests Bundle against a device installed over a temporary directory. The fixture creates app/
 * with secret.txt beside it; each test writes files into app/ and then calls install(), which puts
 * a ScopedDevice in place so Bundle::main() resolves to app/. The cases cover values read from
 * Info.plist, resource lookup by name and extension, names that would reach outside app/, and an
 * Info.plist that is missing or malformed.
 */
#include "platform/foundation/bundle.h"

#include "platform/device/device.h"
#include "tests/platform/device/temporary_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace foundation {
namespace {

constexpr const char* kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key>
  <string>com.example.parvoxen</string>
  <key>RCTNewArchEnabled</key>
  <false/>
  <key>CFBundleURLSchemes</key>
  <array><string>parvoxen</string></array>
</dict>
</plist>
)";

// A device whose application directory is app/ inside a temporary directory,
// with secret.txt beside app/ to catch names that escape it.
class BundleTest : public testing::Test {
protected:
    BundleTest()
    {
        std::filesystem::create_directory(app());
        std::ofstream(root_.path() / "secret.txt") << "outside";
    }

    std::filesystem::path app() const { return root_.path() / "app"; }
    void write(const std::string& name, const std::string& contents) const { std::ofstream(app() / name) << contents; }
    // emplace replaces any earlier device, and the ScopedDevice lives as long as the fixture, so
    // tests call Bundle::main() only after install().
    void install() { scoped_.emplace(device::Device(device::Profile(), root_.path() / "data", app())); }

    testing_support::TemporaryDirectory root_;
    std::optional<device::ScopedDevice> scoped_;
};

TEST_F(BundleTest, MainBundleIsTheDevicesApplicationWithItsInfoDictionary)
{
    write("Info.plist", kInfoPlist);
    install();

    const Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.bundlePath(), app());
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.parvoxen");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("RCTNewArchEnabled"), Value(false));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleURLSchemes"), Value(Array{"parvoxen"}));
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("Missing"), std::nullopt);
    // The plist holds three keys, so the dictionary has three entries.
    EXPECT_EQ(bundle.infoDictionary().size(), 3u);
    // The same bundle for as long as the device is installed.
    EXPECT_EQ(&Bundle::main(), &bundle);
}

TEST_F(BundleTest, ResourcesAreFoundOnlyWhenPresent)
{
    write("main.jsbundle", "// script");
    write("LICENSE", "text");
    install();

    std::optional<URL> script = Bundle::main().urlForResource("main", "jsbundle");
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->isFileURL());
    EXPECT_EQ(script->path(), (app() / "main.jsbundle").string());
    // With an empty extension the name is looked up as it stands.
    EXPECT_TRUE(Bundle::main().urlForResource("LICENSE", ""));
    // The extension must match the file exactly: main.js does not exist.
    EXPECT_FALSE(Bundle::main().urlForResource("main", "js"));
    EXPECT_FALSE(Bundle::main().urlForResource("absent", "jsbundle"));
}

TEST_F(BundleTest, ResourceNamesCannotLeaveTheBundle)
{
    std::filesystem::create_directory(app() / "sub");
    write("sub/inner.txt", "inner");
    install();

    // Each pair names a parent, a subdirectory, an absolute path, the directory itself or nothing
    // at all; every one is refused even though sub/inner.txt and ../secret.txt exist.
    const std::pair<const char*, const char*> escaping[] = {
        {"../secret", "txt"}, {"..", "secret.txt"}, {"sub/inner", "txt"}, {"/etc/passwd", ""},
        {"secret", "/../../secret.txt"}, {".", ""}, {"", ""}, {"", "txt"},
    };
    for (const auto& [name, extension] : escaping)
        EXPECT_FALSE(Bundle::main().urlForResource(name, extension)) << name << " . " << extension;
}

TEST_F(BundleTest, MissingOrBrokenInfoPlistIsAnEmptyDictionary)
{
    EXPECT_TRUE(Bundle(app()).infoDictionary().empty());

    write("Info.plist", "<plist><dict><key>unterminated");
    // Bundle reports the parse failure on stderr, naming the plist's path, yet still constructs
    // with an empty dictionary.
    testing::internal::CaptureStderr();
    Bundle broken(app());
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(broken.infoDictionary().empty());
    EXPECT_FALSE(broken.bundleIdentifier());
    EXPECT_THAT(warning, testing::HasSubstr((app() / "Info.plist").string()));
}

} // namespace
} // namespace foundation
