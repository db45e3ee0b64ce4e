// The device services module through the host program: the script reads the
// constants, asks for tracking, keeps a consent string across a relaunch, gets
// a DeviceCheck token, measures the frame rate, composes a message with a
// picture that the simulated user sends, sets the language and restarts.

#include "tests/e2e/device_log_json.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/test_bundle.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/platform/foundation/file_contents.h"
#include "tests/platform/uikit/image_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Everything runs once, on the first launch: a stored consent string tells the
// runs after the restart and the relaunch apart. The URL parvoxen://finish
// comes once the composer has been answered.
const char* const kBundle = R"JS(
const m = NativeModules.ParvoxenApp;
const show = (label, value) => console.log(label + ' ' + JSON.stringify(value));
Linking.addEventListener('url', ({url}) => {
    if (url !== 'parvoxen://finish')
        return;
    m.setLanguage('fr');
    m.restart('e2e');
});
AppRegistry.registerRunnable('Parvoxen', async () => {
    const stored = await m.getTCString();
    show('stored consent', stored);
    if (stored !== null)
        return;
    show('constants', {profiling: m.__PROFILING__, att: m.ATT_STATUS, play: m.HAS_PLAY_SERVICES});
    show('tracking', await m.requestTrackingPermission());
    await m.setTCString('CPe2eConsent');
    show('consent', await m.getTCString());
    show('token', await m.getDeviceCheckToken());
    show('fps', (await m.getUiFps()).fps);
    show('shared', await m.shareToIMessage({message: 'Look', url: globalThis.picture}));
});
)JS";

class DeviceServicesHostTest : public ::testing::Test {
protected:
    DeviceServicesHostTest()
    {
        std::vector<std::uint8_t> pixels(80 * 60 * 3);
        for (std::size_t at = 0; at < pixels.size(); ++at)
            pixels[at] = static_cast<std::uint8_t>(at * 7);
        const uikit::tests::Encoded jpeg = uikit::tests::jpegOf(pixels, 80, 60, TJPF_RGB, TJSAMP_420, 90);
        e2e::writeFile(picture(), std::string(jpeg.begin(), jpeg.end()));
        e2e::writeTestBundle(app(), "globalThis.picture = " + json(picture().string()).dump() + ";\n" + kBundle);
        e2e::writeFile(profile(), R"({"screenRefreshRate": 30, "locale": "fr_CA", "deviceCheckToken": "3q2+7w=="})");
    }

    fs::path app() const { return directory_.path() / "app"; }
    fs::path picture() const { return directory_.path() / "photo.jpg"; }
    fs::path profile() const { return directory_.path() / "profile.json"; }
    fs::path data() const { return directory_.path() / "data"; }
    fs::path deviceLogFile(int launch) const
    {
        return directory_.path() / ("device-" + std::to_string(launch) + ".jsonl");
    }

    std::unique_ptr<testing_support::ChildProcess> launch(int number)
    {
        return e2e::launchHost({.app = app(),
                                .data = data(),
                                .deviceLog = deviceLogFile(number),
                                .standardError = directory_.path() / ("stderr-" + std::to_string(number) + ".txt"),
                                .extra = {"--device", profile().string()}});
    }

    // The value after `label` and a blank on the first output line that starts so.
    static std::optional<std::string> shown(const testing_support::ChildProcess& host, const std::string& label)
    {
        for (const std::string& line : host.output()) {
            if (line.rfind(label + " ", 0) == 0)
                return line.substr(label.size() + 1);
        }
        return std::nullopt;
    }

    testing_support::TemporaryDirectory directory_;
};

TEST_F(DeviceServicesHostTest, TheScriptUsesEveryDeviceServiceAndRestarts)
{
    {
        auto host = launch(1);
        ASSERT_TRUE(host->waitForLine(R"(shared "ok")")) << host->standardError();
        ASSERT_TRUE(e2e::waitForEvent(deviceLogFile(1), "messageCompose.show"));
        host->writeLine("compose-result 1");
        ASSERT_TRUE(host->waitForLine("Mail sent")) << host->standardError();
        host->writeLine("url parvoxen://finish");
        ASSERT_TRUE(host->waitForLine(R"(stored consent "CPe2eConsent")")) << "the script ran again after the restart";
        EXPECT_EQ(host->finish(), 0) << host->standardError();

        EXPECT_EQ(shown(*host, "stored consent"), "null");
        EXPECT_EQ(shown(*host, "constants"), R"({"profiling":false,"att":{"NOT_DETERMINED":"not-determined",)"
                                             R"("RESTRICTED":"restricted","DENIED":"denied","AUTHORIZED":"authorized",)"
                                             R"("UNKNOWN":"unknown","UNAVAILABLE":"unavailable"},"play":true})");
        EXPECT_EQ(shown(*host, "tracking"), R"("authorized")");
        EXPECT_EQ(shown(*host, "consent"), R"("CPe2eConsent")");
        EXPECT_EQ(shown(*host, "token"), R"("3q2+7w==")");
        const std::optional<std::string> fps = shown(*host, "fps");
        ASSERT_TRUE(fps);
        // Near the profile's 30 Hz; never more, as frames the host had no time for are skipped.
        EXPECT_GT(std::stod(*fps), 5.0);
        EXPECT_LE(std::stod(*fps), 30.5);

        const std::vector<json> log = e2e::readDeviceLog(deviceLogFile(1));
        const std::optional<std::size_t> prompt = e2e::findEvent(log, "trackingAuthorization.request");
        ASSERT_TRUE(prompt);
        EXPECT_EQ(log[*prompt]["prompted"], true);
        const std::optional<std::size_t> composer = e2e::findEvent(log, "messageCompose.show");
        ASSERT_TRUE(composer);
        EXPECT_EQ(log[*composer]["body"], "Look");
        ASSERT_EQ(log[*composer]["attachments"].size(), 1u);
        EXPECT_EQ(log[*composer]["attachments"][0]["typeIdentifier"], "image/png");
        EXPECT_EQ(log[*composer]["attachments"][0]["filename"], "pic.png");
        EXPECT_NE(log[*composer]["attachments"][0]["length"], fs::file_size(picture())) << "PNG, not the JPEG";
        const std::optional<std::size_t> finished = e2e::findEvent(log, "messageCompose.finish", *composer);
        ASSERT_TRUE(finished);
        EXPECT_EQ(log[*finished]["result"], 1);
        EXPECT_TRUE(e2e::findEvent(log, "dismissViewController", *finished));
        const std::optional<std::size_t> reload = e2e::findEvent(log, "runtime.reload", *finished);
        ASSERT_TRUE(reload);
        EXPECT_EQ(log[*reload]["reason"], "e2e");
    }

    // The language list was written at once, as the phone keeps it.
    const std::string plist =
        testing_support::fileContents(data() / "Library" / "Preferences" / "com.parvoxen.test.plist");
    const std::size_t languages = plist.find("<key>AppleLanguages</key>");
    ASSERT_NE(languages, std::string::npos) << plist;
    EXPECT_EQ(plist.find("<string>fr-CA</string>", languages), plist.find("<string>", languages)) << plist;

    auto host = launch(2);
    ASSERT_TRUE(host->waitForLine(R"(stored consent "CPe2eConsent")")) << host->standardError();
    EXPECT_EQ(host->finish(), 0) << host->standardError();
}

} // namespace
