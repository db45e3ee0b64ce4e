/*
 * Builds the single pasteboard item from a configuration and its loaded assets, moving each
 * asset's bytes into the item under its key.
 */
#include "modules/story_share/story_pasteboard_item.h"

#include <utility>

namespace parvoxen {

uikit::UIPasteboardItem storyPasteboardItem(const InstagramStoryConfig& config, LoadedStoryAssets assets)
{
    uikit::UIPasteboardItem item;
    auto putText = [&](const char* key, const std::string& text) {
        // Empty texts are left out, so an absent linkUrl adds no key at all.
        if (!text.empty())
            item.emplace(key, text);
    };
    putText(kStoryLinkURLKey, config.linkUrl());
    putText(kStoryLinkTextKey, config.linkText());

    // A video takes the place of a background image.
    const bool background = assets.backgroundVideo || assets.backgroundImage;
    if (assets.backgroundVideo)
        item.emplace(kStoryBackgroundVideoKey, std::move(*assets.backgroundVideo));
    else if (assets.backgroundImage)
        item.emplace(kStoryBackgroundImageKey, std::move(*assets.backgroundImage));
    if (!assets.stickerImage)
        return item;
    item.emplace(kStoryStickerImageKey, std::move(*assets.stickerImage));
    // Colours fill the background only where the sticker stands alone.
    if (!background) {
        putText(kStoryBackgroundTopColorKey, config.backgroundTopColor());
        putText(kStoryBackgroundBottomColorKey, config.backgroundBottomColor());
    }
    return item;
}

} // namespace parvoxen
