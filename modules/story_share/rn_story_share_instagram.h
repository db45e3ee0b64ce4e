#pragma once
// RNStoryShareInstagram: NativeModules.RNStoryShareInstagram, through which the
// script shares pictures, a video, colours and a link to Instagram Stories.
//
//   isInstagramAvailable()    -> whether "instagram-stories://share" can be opened
//   shareToInstagram(config)  -> "ok", once the assets are on the general pasteboard
//                                and "instagram-stories://share?source_application=<appId>"
//                                is being opened; the open's outcome is never awaited
// config: backgroundAsset, backgroundVideo, stickerAsset (a file path, a file: or
// a data: URL; at least one of the three present), linkUrl, linkText,
// backgroundTopColor, backgroundBottomColor, appId (texts); instagram_story_config.h
// reads it, story_assets.h loads the assets and story_pasteboard_item.h says
// what goes on the pasteboard.
// Every rejection has the code "RNStoryShareInstagram": "At least one asset is
// required" and an asset's read error (each with its error object), "Instagram
// not available", "Invalid share URL", and from isInstagramAvailable "Invalid
// Instagram URL".
// Constants, built on each request: "FILE_PATH" ("file_path"), "BASE64" ("base64").
//
// The link of the latest share that found Instagram Stories is kept and, 0.1 s
// after the application next enters the background, copied to the pasteboard as
// plain text, in place of the share's item, once.
//
// Threading: main thread only. The runtime sets the module up there and calls
// both methods there (the method queue is the main queue); the background
// notification arrives there and the delayed copy runs on the main queue.
// Reading, decoding and PNG encoding run inside shareToInstagram. No lock:
// linkToCopy_ and isBackgroundObserverAdded_ are main-thread state.

#include "modules/story_share/instagram_story_config.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/modules/promise.h"
#include "platform/runtime/modules/script_module.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parvoxen {

class RNStoryShareInstagram : public runtime::ScriptModule,
                              public std::enable_shared_from_this<RNStoryShareInstagram> {
public:
    // The code of every rejection.
    static constexpr const char* domain = kStoryShareDomain;

    // Empty: the script knows the module by its class name.
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return true; }
    static std::vector<runtime::MethodExport> exportedMethods();

    foundation::Dictionary constantsToExport() override;
    runtime::MethodQueue methodQueue() const override { return runtime::MethodQueue::Main; }

    void isInstagramAvailable(runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    void shareToInstagram(const foundation::Dictionary& config, runtime::PromiseResolve resolve,
                          runtime::PromiseReject reject);

protected:
    // The link the next move to the background copies; empty: nothing to copy.
    const std::string& linkToCopy() const { return linkToCopy_; }
    bool isBackgroundObserverAdded() const { return isBackgroundObserverAdded_; }

private:
    // "instagram-stories://share", parsed at the first use and kept, also when it gives no URL.
    const std::optional<foundation::URL>& instagramURL();
    // Schedules the copy of linkToCopy_, if there is one; the notification is not looked at.
    void appEnteredBackgroundWithNotification(const foundation::Notification& notification);

    std::string linkToCopy_;
    bool isBackgroundObserverAdded_ = false;
    std::optional<std::optional<foundation::URL>> instagramURL_;
    // Last, so that it goes first: the observation ends before anything its handler uses.
    foundation::Observation backgroundObservation_;
};

} // namespace parvoxen
