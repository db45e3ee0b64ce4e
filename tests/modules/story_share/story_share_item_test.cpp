// The share configuration read from the script's dictionary, and the pasteboard
// item built from it and the loaded assets.

#include "modules/story_share/instagram_story_config.h"
#include "modules/story_share/story_pasteboard_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvoxen {
namespace {

using foundation::Bytes;
using foundation::Dictionary;
using foundation::Value;

// Copies the characters of `text` into Bytes, to build the values expected on the pasteboard.
Bytes bytesOf(std::string_view text)
{
    return Bytes{{text.begin(), text.end()}};
}

// Turns a failed read into an exception carrying its description, which fails the test with that
// message. It returns the config by value.
InstagramStoryConfig configOf(const Dictionary& dictionary)
{
    foundation::Result<InstagramStoryConfig> config = InstagramStoryConfig::read(dictionary);
    if (!config)
        throw std::invalid_argument(config.error().localizedDescription());
    return config.value();
}

// Any one of the three asset entries passes, whatever it holds.
TEST(InstagramStoryConfigTest, AtLeastOneAssetEntryMustBePresent)
{
    // None of these has a correctly spelled asset key: an empty dictionary, text entries only, or
    // asset names with the wrong case or wrong spelling.
    const std::vector<Dictionary> without = {
        {},
        {{"linkUrl", "https://example.com"}, {"appId", "1234"}, {"backgroundTopColor", "#000000"}},
        {{"BackgroundAsset", "/a.png"}, {"sticker", "/b.png"}},
    };
    for (const Dictionary& dictionary : without) {
        foundation::Result<InstagramStoryConfig> config = InstagramStoryConfig::read(dictionary);
        ASSERT_FALSE(config);
        // The error must match in domain, in code 400 and in description.
        EXPECT_EQ(config.error(), foundation::Error::withDescription("RNStoryShareInstagram", 400,
                                                                     "At least one asset is required"));
    }
    // The key's presence is enough: null, a number, an empty string or a dictionary each pass.
    const std::vector<Dictionary> with = {
        {{"backgroundAsset", Value()}},
        {{"backgroundVideo", 3}},
        {{"stickerAsset", ""}},
        {{"stickerAsset", Dictionary{}}, {"linkUrl", "https://example.com"}},
    };
    for (const Dictionary& dictionary : with)
        EXPECT_TRUE(InstagramStoryConfig::read(dictionary));
}

TEST(InstagramStoryConfigTest, EntriesConvertToURLsAndTextsOrNone)
{
    // A file path becomes a file: URL with the space percent-encoded, a number asset gives no URL,
    // and a data: URL is kept as given. A number text is rendered as "12.5", null and true give
    // "", and unknown keys are ignored.
    const InstagramStoryConfig config = configOf({
        {"backgroundAsset", "/photos/a b.jpg"},
        {"backgroundVideo", 42},
        {"stickerAsset", "data:image/png;base64,iVBORw0KGgo="},
        {"linkUrl", "https://example.com/story?id=1"},
        {"linkText", 12.5},
        {"backgroundTopColor", "not a colour"},
        {"backgroundBottomColor", Value()},
        {"appId", Value(true)},
        {"somethingElse", "ignored"},
    });
    ASSERT_TRUE(config.backgroundAsset());
    EXPECT_EQ(config.backgroundAsset()->absoluteString(), "file:///photos/a%20b.jpg");
    EXPECT_EQ(config.backgroundVideo(), std::nullopt);
    ASSERT_TRUE(config.stickerAsset());
    EXPECT_EQ(config.stickerAsset()->absoluteString(), "data:image/png;base64,iVBORw0KGgo=");
    EXPECT_EQ(config.linkUrl(), "https://example.com/story?id=1");
    EXPECT_EQ(config.linkText(), "12.5");
    EXPECT_EQ(config.backgroundTopColor(), "not a colour") << "colours are not checked";
    EXPECT_EQ(config.backgroundBottomColor(), "");
    EXPECT_EQ(config.appId(), "");
}

TEST(StoryPasteboardItemTest, AVideoOutranksABackgroundImageAndColoursGoOnlyWithASticker)
{
    // The null sticker entry only makes the read pass; which assets exist is decided by the loaded
    // flags in each case, not by the config.
    const Dictionary everyText{{"stickerAsset", Value()},
                               {"linkUrl", "https://example.com"},
                               {"linkText", "Read more"},
                               {"backgroundTopColor", "#FF0000"},
                               {"backgroundBottomColor", "#0000FF"}};
    const std::string video = "video bytes";
    const std::string background = "background PNG";
    const std::string sticker = "sticker PNG";
    struct Case {
        const char* name;
        Dictionary texts;
        bool video, background, sticker;
        uikit::UIPasteboardItem expected;
    };
    // The link pair appears whenever the config has link texts, whatever was loaded.
    const uikit::UIPasteboardItem links = {{kStoryLinkURLKey, "https://example.com"}, {kStoryLinkTextKey, "Read more"}};
    // Merges the link pair into the given item; keys already in the item are kept.
    auto with = [&](uikit::UIPasteboardItem item) {
        item.insert(links.begin(), links.end());
        return item;
    };
    // Colours appear only when a sticker loads without a background. A loaded video takes the
    // background's place and the image is dropped. With no texts and nothing loaded the item is
    // empty, and an empty colour text is left out, as the one-colour row shows.
    const Case cases[] = {
        {"nothing loaded", everyText, false, false, false, links},
        {"no texts, nothing loaded", {{"stickerAsset", Value()}}, false, false, false, {}},
        {"sticker alone",
         everyText,
         false,
         false,
         true,
         with({{kStoryStickerImageKey, bytesOf(sticker)},
               {kStoryBackgroundTopColorKey, "#FF0000"},
               {kStoryBackgroundBottomColorKey, "#0000FF"}})},
        {"sticker alone, one colour",
         {{"stickerAsset", Value()}, {"backgroundBottomColor", "#0000FF"}},
         false,
         false,
         true,
         {{kStoryStickerImageKey, bytesOf(sticker)}, {kStoryBackgroundBottomColorKey, "#0000FF"}}},
        {"background and sticker",
         everyText,
         false,
         true,
         true,
         with({{kStoryBackgroundImageKey, bytesOf(background)}, {kStoryStickerImageKey, bytesOf(sticker)}})},
        {"background alone", everyText, false, true, false, with({{kStoryBackgroundImageKey, bytesOf(background)}})},
        {"video, background and sticker",
         everyText,
         true,
         true,
         true,
         with({{kStoryBackgroundVideoKey, bytesOf(video)}, {kStoryStickerImageKey, bytesOf(sticker)}})},
        {"video alone", everyText, true, false, false, with({{kStoryBackgroundVideoKey, bytesOf(video)}})},
    };
    for (const Case& c : cases) {
        // Fields whose flag is false stay unset, which stands for an asset that loaded nothing.
        LoadedStoryAssets assets;
        if (c.video)
            assets.backgroundVideo = bytesOf(video);
        if (c.background)
            assets.backgroundImage = bytesOf(background);
        if (c.sticker)
            assets.stickerImage = bytesOf(sticker);
        // The assets are moved into the builder, and the case name is printed on a mismatch.
        EXPECT_EQ(storyPasteboardItem(configOf(c.texts), std::move(assets)), c.expected) << c.name;
    }
}

} // namespace
} // namespace parvoxen
