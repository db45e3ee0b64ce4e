/*
 * Reads the configuration's two image assets and its video in a fixed order, stopping at the first
 * read error. Images pass through UIImage and are kept as PNG bytes; the video is kept exactly as
 * read.
 */
#include "modules/story_share/story_assets.h"

#include "platform/foundation/url_contents.h"
#include "platform/uikit/image.h"
#include "platform/uikit/png_representation.h"

#include <utility>

namespace parvoxen {
namespace {

using OptionalBytes = std::optional<foundation::Bytes>;

// The PNG form of the picture at `url`, when there is a URL; the encoded bytes
// and the decoded pixels go before the next asset is read.
foundation::Result<OptionalBytes> loadImage(const std::optional<foundation::URL>& url)
{
    // No URL is not an error: the image is simply left out.
    if (!url)
        return OptionalBytes();
    foundation::Result<foundation::Bytes> bytes = foundation::dataWithContentsOfURL(*url);
    if (!bytes)
        return bytes.error();
    const std::optional<uikit::UIImage> image = uikit::UIImage::imageWithData(bytes.value().data);
    // Bytes that decode to no picture drop this image without an error; only a failed read is an
    // error.
    if (!image)
        return OptionalBytes();
    return uikit::UIImagePNGRepresentation(*image);
}

} // namespace

foundation::Result<LoadedStoryAssets> loadStoryAssets(const InstagramStoryConfig& config)
{
    LoadedStoryAssets assets;
    foundation::Result<OptionalBytes> background = loadImage(config.backgroundAsset());
    if (!background)
        return background.error();
    assets.backgroundImage = std::move(background).value();

    foundation::Result<OptionalBytes> sticker = loadImage(config.stickerAsset());
    if (!sticker)
        return sticker.error();
    assets.stickerImage = std::move(sticker).value();

    // The video is read last and never decoded, so a video that fails to read still ends the load
    // after both images have been encoded.
    if (config.backgroundVideo()) {
        foundation::Result<foundation::Bytes> video = foundation::dataWithContentsOfURL(*config.backgroundVideo());
        if (!video)
            return video.error();
        assets.backgroundVideo = std::move(video).value();
    }
    return assets;
}

} // namespace parvoxen
