/*
 * Exports two promise methods to the script and carries out a share. A share reads the
 * configuration, loads the assets, checks that Instagram can be opened, puts one pasteboard item
 * on the general pasteboard and opens the share URL. The first share also registers, once per
 * module, for the application's move to the background. That handler later swaps the pasteboard's
 * content for the kept link, so a share must have run before the copy has anything to do.
 * instagramURL() is parsed once and cached, and both methods use it.
 */
#include "modules/story_share/rn_story_share_instagram.h"

#include "modules/story_share/story_assets.h"
#include "modules/story_share/story_pasteboard_item.h"
#include "platform/dispatch/queue.h"
#include "platform/runtime/modules/module_registry.h"
#include "platform/uikit/application.h"
#include "platform/uikit/application_notifications.h"
#include "platform/uikit/pasteboard.h"

#include <cassert>
#include <chrono>
#include <utility>

namespace parvoxen {
namespace {

using runtime::PromiseReject;
using runtime::PromiseResolve;

constexpr const char* kInstagramURL = "instagram-stories://share";
constexpr const char* kShareURLPrefix = "instagram-stories://share?source_application=";
// Long enough for the move to the background to finish before the pasteboard changes.
constexpr std::chrono::milliseconds kLinkCopyDelay(100);

} // namespace

PV_REGISTER_MODULE(RNStoryShareInstagram)

std::vector<runtime::MethodExport> RNStoryShareInstagram::exportedMethods()
{
    using M = RNStoryShareInstagram;
    return {
        runtime::exportMethod("isInstagramAvailable:(PromiseResolve)resolve rejecter:(PromiseReject)reject",
                              &M::isInstagramAvailable),
        runtime::exportMethod("shareToInstagram:(NSDictionary *)config resolver:(PromiseResolve)resolve "
                              "rejecter:(PromiseReject)reject",
                              &M::shareToInstagram),
    };
}

foundation::Dictionary RNStoryShareInstagram::constantsToExport()
{
    return {{"FILE_PATH", "file_path"}, {"BASE64", "base64"}};
}

const std::optional<foundation::URL>& RNStoryShareInstagram::instagramURL()
{
    // The outer optional records that parsing happened, so a parse that yields no URL is not
    // retried on later calls.
    if (!instagramURL_)
        instagramURL_.emplace(foundation::URL::parse(kInstagramURL));
    return *instagramURL_;
}

void RNStoryShareInstagram::isInstagramAvailable(PromiseResolve resolve, PromiseReject reject)
{
    assert(dispatch::isMainThread());
    const std::optional<foundation::URL>& url = instagramURL();
    if (!url) {
        reject(domain, "Invalid Instagram URL");
        return;
    }
    resolve(uikit::UIApplication::sharedApplication().canOpenURL(*url));
}

void RNStoryShareInstagram::shareToInstagram(const foundation::Dictionary& dictionary, PromiseResolve resolve,
                                             PromiseReject reject)
{
    assert(dispatch::isMainThread());
    foundation::Result<InstagramStoryConfig> read = InstagramStoryConfig::read(dictionary);
    if (!read) {
        reject(domain, read.error().localizedDescription(), read.error());
        return;
    }
    const InstagramStoryConfig& config = read.value();
    // The assets come first: a read failure wins over Instagram's absence.
    foundation::Result<LoadedStoryAssets> assets = loadStoryAssets(config);
    if (!assets) {
        reject(domain, assets.error().localizedDescription(), assets.error());
        return;
    }
    uikit::UIApplication& application = uikit::UIApplication::sharedApplication();
    const std::optional<foundation::URL>& instagram = instagramURL();
    if (!instagram || !application.canOpenURL(*instagram)) {
        reject(domain, "Instagram not available");
        return;
    }

    // The flag keeps repeated shares from stacking handlers: the first share registers, and later
    // ones only replace linkToCopy_.
    if (!isBackgroundObserverAdded_) {
        // The token ends the registration when the module goes.
        backgroundObservation_ = foundation::NotificationCenter::defaultCenter().addObserver(
            this, uikit::UIApplicationDidEnterBackgroundNotification,
            [this](const foundation::Notification& notification) {
                appEnteredBackgroundWithNotification(notification);
            });
        isBackgroundObserverAdded_ = true;
    }
    // Each share overwrites the link, so only the latest share's link is copied; an empty linkUrl
    // clears any link still waiting.
    linkToCopy_ = config.linkUrl();

    // The app id goes into the URL as the script wrote it, as Instagram reads it.
    const std::optional<foundation::URL> shareURL = foundation::URL::parse(kShareURLPrefix + config.appId());
    if (!shareURL) {
        reject(domain, "Invalid share URL");
        return;
    }
    // Moved, not listed: a list's elements would be copied, pictures and all.
    std::vector<uikit::UIPasteboardItem> items;
    items.push_back(storyPasteboardItem(config, std::move(assets).value()));
    // Done before openURL, so the item is in place when the share URL is handed over.
    uikit::UIPasteboard::generalPasteboard().setItems(std::move(items), {});
    application.openURL(*shareURL, {}, nullptr);
    // Resolves as soon as the open is requested; the nullptr completion means its outcome is never
    // checked.
    resolve("ok");
}

void RNStoryShareInstagram::appEnteredBackgroundWithNotification(const foundation::Notification&)
{
    assert(dispatch::isMainThread());
    // An empty link means nothing to copy, so going to the background after a share without
    // linkUrl leaves the share's item on the pasteboard.
    if (linkToCopy_.empty())
        return;
    // Runs after kLinkCopyDelay on the main queue; the weak pointer lets the module be destroyed
    // in the meantime without the block keeping it alive.
    dispatch::Queue::main().asyncAfter(kLinkCopyDelay, [weakSelf = weak_from_this()] {
        const std::shared_ptr<RNStoryShareInstagram> self = weakSelf.lock();
        // With the module gone, nullopt is passed instead of a link; otherwise the link replaces
        // the item, and clearing it afterwards copies each link once.
        uikit::UIPasteboard::generalPasteboard().setString(self ? std::optional(self->linkToCopy_) : std::nullopt);
        if (self)
            self->linkToCopy_.clear();
    });
}

} // namespace parvoxen
