#pragma once
// InstagramStoryConfig: one share's configuration, read from the dictionary the
// script hands shareToInstagram. Each field comes from the entry named like it,
// through the runtime's conversion of a dictionary entry: the three assets as
// URLs (a URL text or a file path), the rest as texts. An entry that is absent or
// does not convert gives no URL, or the empty text. The colours are kept exactly
// as the script wrote them; every other entry is ignored.
//
// Threading: an immutable value, any thread.

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace parvoxen {

// The domain of the story sharing module's errors, and the code of its rejections.
inline constexpr const char* kStoryShareDomain = "RNStoryShareInstagram";

class InstagramStoryConfig {
public:
    static constexpr std::int64_t kNoAssetErrorCode = 400;

    // Fails with kStoryShareDomain, kNoAssetErrorCode, "At least one asset is
    // required" when the dictionary has none of the entries "backgroundAsset",
    // "backgroundVideo" and "stickerAsset": an entry counts whatever its value,
    // null included.
    static foundation::Result<InstagramStoryConfig> read(const foundation::Dictionary& dictionary);

    const std::optional<foundation::URL>& backgroundAsset() const { return backgroundAsset_; }
    const std::optional<foundation::URL>& backgroundVideo() const { return backgroundVideo_; }
    const std::optional<foundation::URL>& stickerAsset() const { return stickerAsset_; }
    const std::string& linkUrl() const { return linkUrl_; }
    const std::string& linkText() const { return linkText_; }
    const std::string& backgroundTopColor() const { return backgroundTopColor_; }
    const std::string& backgroundBottomColor() const { return backgroundBottomColor_; }
    const std::string& appId() const { return appId_; }

private:
    InstagramStoryConfig() = default;

    std::optional<foundation::URL> backgroundAsset_;
    std::optional<foundation::URL> backgroundVideo_;
    std::optional<foundation::URL> stickerAsset_;
    std::string linkUrl_;
    std::string linkText_;
    std::string backgroundTopColor_;
    std::string backgroundBottomColor_;
    std::string appId_;
};

} // namespace parvoxen
