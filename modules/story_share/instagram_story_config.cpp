/*
 * Builds an InstagramStoryConfig from the script's dictionary. It first checks that at least one
 * of the three asset entries exists. It then converts each entry by name: the assets become
 * optional URLs, and the other five become texts, where the empty text stands for an absent or
 * unconvertible entry.
 */
#include "modules/story_share/instagram_story_config.h"

#include "platform/runtime/views/dictionary_entry.h"

#include <string_view>

namespace parvoxen {

foundation::Result<InstagramStoryConfig> InstagramStoryConfig::read(const foundation::Dictionary& dictionary)
{
    // Only presence counts here, so an asset entry that later gives no URL still passes, and the
    // config may then hold no asset at all.
    if (!dictionary.contains("backgroundAsset") && !dictionary.contains("backgroundVideo")
        && !dictionary.contains("stickerAsset"))
        return foundation::Error::withDescription(kStoryShareDomain, kNoAssetErrorCode,
                                                  "At least one asset is required");

    auto text = [&](std::string_view key) { return runtime::entryText(dictionary, key).value_or(std::string()); };
    InstagramStoryConfig config;
    config.backgroundAsset_ = runtime::entryURL(dictionary, "backgroundAsset");
    config.backgroundVideo_ = runtime::entryURL(dictionary, "backgroundVideo");
    config.stickerAsset_ = runtime::entryURL(dictionary, "stickerAsset");
    config.linkUrl_ = text("linkUrl");
    config.linkText_ = text("linkText");
    config.backgroundTopColor_ = text("backgroundTopColor");
    config.backgroundBottomColor_ = text("backgroundBottomColor");
    config.appId_ = text("appId");
    return config;
}

} // namespace parvoxen
