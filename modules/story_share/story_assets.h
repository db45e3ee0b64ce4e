#pragma once
// Loading the assets a share configuration names, in this order: the background
// image, the sticker image, the background video. The first asset that cannot
// be read ends the loading with its read error, and later assets are not read.
// An image asset is made into a picture and handed over as its PNG encoding;
// bytes that make no picture, or a picture that gives no PNG, leave that image
// out without an error. The video's bytes are handed over as read, unchecked.
// Assets are read with Foundation's read of a URL's whole contents
// (platform/foundation/url_contents.h): file: and data: URLs.
//
// Threading: a free function, any thread; it reads, decodes and encodes on the
// caller's thread.

#include "modules/story_share/instagram_story_config.h"
#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <optional>

namespace parvoxen {

struct LoadedStoryAssets {
    std::optional<foundation::Bytes> backgroundImage; // PNG
    std::optional<foundation::Bytes> backgroundVideo; // as read
    std::optional<foundation::Bytes> stickerImage;    // PNG
};

foundation::Result<LoadedStoryAssets> loadStoryAssets(const InstagramStoryConfig& config);

} // namespace parvoxen
