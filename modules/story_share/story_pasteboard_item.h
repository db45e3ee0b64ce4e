#pragma once
// The Instagram Stories hand-over: the one pasteboard item a share puts on the
// general pasteboard, under the keys Instagram Stories reads. Texts go as text,
// images and the video as bytes:
//   linkURL, linkText          each when not empty
//   backgroundVideo            when a video was loaded; otherwise
//   backgroundImage            when a background image was loaded
//   stickerImage               when a sticker image was loaded
//   backgroundTopColor, backgroundBottomColor
//                              each when not empty, and only with a sticker
//                              image alone: no background video or image
// The item may be empty, or hold only the link.
//
// Threading: constants and a free function on values, any thread.

#include "modules/story_share/instagram_story_config.h"
#include "modules/story_share/story_assets.h"
#include "platform/uikit/pasteboard.h"

namespace parvoxen {

inline constexpr const char* kStoryBackgroundVideoKey = "com.instagram.sharedSticker.backgroundVideo";
inline constexpr const char* kStoryBackgroundImageKey = "com.instagram.sharedSticker.backgroundImage";
inline constexpr const char* kStoryStickerImageKey = "com.instagram.sharedSticker.stickerImage";
inline constexpr const char* kStoryLinkURLKey = "com.instagram.sharedSticker.linkURL";
inline constexpr const char* kStoryLinkTextKey = "com.instagram.sharedSticker.linkText";
inline constexpr const char* kStoryBackgroundTopColorKey = "com.instagram.sharedSticker.backgroundTopColor";
inline constexpr const char* kStoryBackgroundBottomColorKey = "com.instagram.sharedSticker.backgroundBottomColor";

uikit::UIPasteboardItem storyPasteboardItem(const InstagramStoryConfig& config, LoadedStoryAssets assets);

} // namespace parvoxen
