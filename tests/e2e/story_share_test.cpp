// Story sharing through the host program: a bundle shares a JPEG background, a
// PNG sticker (from a file path and from a data: URL) and a link; the device log
// shows the pasteboard item and the opened Instagram Stories URL, a move to the
// background puts the link on the pasteboard as text, and a device without
// Instagram refuses the share.

#include "tests/e2e/device_log_json.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/test_bundle.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/platform/uikit/image_fixtures.h"

#include "platform/foundation/base64.h"
#include "platform/foundation/sha256.h"
#include "platform/uikit/image.h"
#include "platform/uikit/png_representation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kLink = "https://parvoxen.example/story/7";
constexpr const char* kSecondLink = "https://parvoxen.example/story/8";

// The PNG form the platform gives the picture, by its digest.
std::string pngDigestOf(const uikit::tests::Encoded& encoded)
{
    std::optional<uikit::UIImage> image = uikit::UIImage::imageWithData(encoded);
    std::optional<foundation::Bytes> png = image ? uikit::UIImagePNGRepresentation(*image) : std::nullopt;
    return png ? foundation::sha256Hex(*png) : "<no PNG>";
}

class StoryShareHostTest : public ::testing::Test {
protected:
    StoryShareHostTest()
    {
        e2e::writeFile(backgroundFile(), std::string(background.begin(), background.end()));
        e2e::writeFile(stickerFile(), std::string(sticker.begin(), sticker.end()));
    }

    fs::path app() const { return directory_.path() / "app"; }
    fs::path backgroundFile() const { return directory_.path() / "photo.jpg"; }
    fs::path stickerFile() const { return directory_.path() / "sticker.png"; }
    fs::path deviceLogFile() const { return directory_.path() / "device-log.jsonl"; }

    // A bundle that asks whether Instagram is there, then makes each share in turn.
    void makeBundle(const json& shares)
    {
        e2e::writeTestBundle(app(), R"JS(
AppRegistry.registerRunnable('Parvoxen', async () => {
    const m = NativeModules.RNStoryShareInstagram;
    console.log('available ' + await m.isInstagramAvailable());
    for (const config of )JS" + shares.dump() + R"JS() {
        try {
            console.log('shared ' + await m.shareToInstagram(config));
        } catch (e) {
            console.log('rejected ' + e.code + ': ' + e.message);
        }
    }
    console.log('done');
});
)JS");
    }

    std::unique_ptr<testing_support::ChildProcess> launch(std::vector<std::string> extra = {})
    {
        return e2e::launchHost({.app = app(),
                                .data = directory_.path() / "data",
                                .deviceLog = deviceLogFile(),
                                .standardError = directory_.path() / "stderr.txt",
                                .extra = std::move(extra)});
    }

    std::vector<json> events(std::string_view name) const { return e2e::eventsNamed(deviceLogFile(), name); }

    testing_support::TemporaryDirectory directory_;
    const uikit::tests::Encoded background =
        uikit::tests::jpegOf(uikit::tests::photoPixels(120, 80, 3), 120, 80, TJPF_RGB, TJSAMP_420, 90);
    const uikit::tests::Encoded sticker = uikit::tests::stbPngOf(uikit::tests::photoPixels(24, 24, 4), 24, 24, 4);
};

TEST_F(StoryShareHostTest, SharesThroughThePasteboardAndCopiesTheLinkInTheBackground)
{
    const std::string stickerDataURL = "data:image/png;base64," + foundation::base64Encode(foundation::Bytes{sticker});
    makeBundle(json::array({
        {{"backgroundAsset", backgroundFile().string()},
         {"stickerAsset", stickerFile().string()},
         {"linkUrl", kLink},
         {"appId", "1234567890"}},
        {{"stickerAsset", stickerDataURL},
         {"backgroundTopColor", "#FF5F6D"},
         {"backgroundBottomColor", "#FFC371"},
         {"linkUrl", kSecondLink},
         {"appId", "1234567890"}},
    }));
    auto host = launch();
    ASSERT_TRUE(host->waitForLine("done")) << host->standardError();
    host->writeLine("state background");
    ASSERT_TRUE(e2e::waitForEvent(deviceLogFile(), "pasteboard.setString"));
    host->writeLine("pasteboard");
    EXPECT_EQ(host->finish(), 0) << host->standardError();
    EXPECT_EQ(host->output(), (std::vector<std::string>{"available true", "shared ok", "shared ok", "done"}));

    // Bytes show by digest and format; the digest is that of the platform's PNG form of the picture.
    auto described = [](const json& bytes) {
        return json{{"sha256", bytes.value("sha256", "")}, {"imageFormat", bytes.value("imageFormat", "")}};
    };
    const std::vector<json> items = events("pasteboard.setItems");
    ASSERT_EQ(items.size(), 2u);
    const json first = items[0]["items"];
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].size(), 3u) << first;
    EXPECT_EQ(first[0]["com.instagram.sharedSticker.linkURL"], kLink);
    EXPECT_EQ(described(first[0]["com.instagram.sharedSticker.backgroundImage"]),
              (json{{"sha256", pngDigestOf(background)}, {"imageFormat", "png"}}));
    EXPECT_EQ(described(first[0]["com.instagram.sharedSticker.stickerImage"]),
              (json{{"sha256", pngDigestOf(sticker)}, {"imageFormat", "png"}}));
    EXPECT_EQ(items[0]["options"], json::object());
    const json second = items[1]["items"];
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].size(), 4u) << second;
    EXPECT_EQ(described(second[0]["com.instagram.sharedSticker.stickerImage"]),
              (json{{"sha256", pngDigestOf(sticker)}, {"imageFormat", "png"}}))
        << "the same picture from a data: URL";
    EXPECT_EQ(second[0]["com.instagram.sharedSticker.backgroundTopColor"], "#FF5F6D");
    EXPECT_EQ(second[0]["com.instagram.sharedSticker.backgroundBottomColor"], "#FFC371");
    EXPECT_EQ(second[0]["com.instagram.sharedSticker.linkURL"], kSecondLink);

    const std::vector<json> log = e2e::readDeviceLog(deviceLogFile());
    std::optional<std::size_t> at = 0;
    for (int share = 0; share < 2; ++share) {
        at = e2e::findEvent(log, "pasteboard.setItems", *at);
        ASSERT_TRUE(at);
        at = e2e::findEvent(log, "openURL", *at);
        ASSERT_TRUE(at) << "the share URL opens once the item is on the pasteboard";
        EXPECT_EQ(log[*at], (json{{"event", "openURL"},
                                  {"url", "instagram-stories://share?source_application=1234567890"},
                                  {"opened", true}}));
    }
    const std::optional<std::size_t> background = e2e::findEvent(log, "control", *at);
    ASSERT_TRUE(background);
    EXPECT_EQ(log[*background]["command"], "state background");
    const std::optional<std::size_t> copied = e2e::findEvent(log, "pasteboard.setString", *background);
    ASSERT_TRUE(copied);
    EXPECT_EQ(log[*copied]["string"], kSecondLink);
    const std::vector<json> shown = events("pasteboard");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (json{{"event", "pasteboard"},
                              {"items", json::array({{{"public.utf8-plain-text", kSecondLink}}})},
                              {"options", json::object()}}));
}

TEST_F(StoryShareHostTest, ADeviceWithoutInstagramRefusesTheShare)
{
    e2e::writeFile(directory_.path() / "profile.json", R"({"openableURLSchemes": ["https", "mailto"]})");
    makeBundle(json::array({{{"stickerAsset", stickerFile().string()}, {"linkUrl", kLink}}}));
    auto host = launch({"--device", (directory_.path() / "profile.json").string()});
    ASSERT_TRUE(host->waitForLine("done")) << host->standardError();
    EXPECT_EQ(host->finish(), 0) << host->standardError();
    EXPECT_EQ(host->output(), (std::vector<std::string>{"available false",
                                                        "rejected RNStoryShareInstagram: Instagram not available",
                                                        "done"}));
    EXPECT_TRUE(events("pasteboard.setItems").empty());
    EXPECT_TRUE(events("openURL").empty());
}

} // namespace
