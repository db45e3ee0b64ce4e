/*
 * Routes the URLs and web-browsing user activities that the application delegate receives either
 * to a test replacement or to every registered LinkingChannel. The replacement sits in a
 * process-wide shared_ptr slot that each call reads afresh, so setImplementationForTesting affects
 * the next call and hands back the previous occupant.
 */
#include "platform/runtime/app/linking_manager.h"

#include "platform/dispatch/queue.h"
#include "platform/runtime/app/linking_channel.h"

#include <cassert>
#include <utility>

namespace runtime {
namespace {

bool deliverToRunningScripts(const foundation::URL& url)
{
    bool handled = false;
    for (const auto& channel : LinkingChannel::registered())
        handled = channel->deliver(url.absoluteString()) || handled;
    return handled;
}

// Main thread only; null: the runtime's own service.
std::shared_ptr<LinkingManager::Implementation>& replacement()
{
    // Heap-allocated and never deleted, so the slot is never destroyed at exit.
    static auto* implementation = new std::shared_ptr<LinkingManager::Implementation>();
    return *implementation;
}

} // namespace

bool LinkingManager::openURL(uikit::UIApplication& application, const foundation::URL& url,
                             const foundation::Dictionary& options)
{
    assert(dispatch::isMainThread());
    // The shared_ptr is copied into a local, so the replacement stays alive for this call even if
    // the slot is swapped during it.
    if (auto implementation = replacement())
        return implementation->openURL(application, url, options);
    return deliverToRunningScripts(url);
}

bool LinkingManager::continueUserActivity(uikit::UIApplication& application, const uikit::NSUserActivity& activity,
                                          uikit::RestorationHandler restorationHandler)
{
    assert(dispatch::isMainThread());
    if (auto implementation = replacement())
        return implementation->continueUserActivity(application, activity, std::move(restorationHandler));
    if (activity.activityType() != uikit::NSUserActivityTypeBrowsingWeb || !activity.webpageURL())
        return false;
    return deliverToRunningScripts(*activity.webpageURL());
}

std::shared_ptr<LinkingManager::Implementation> LinkingManager::setImplementationForTesting(
    std::shared_ptr<Implementation> implementation)
{
    assert(dispatch::isMainThread());
    return std::exchange(replacement(), std::move(implementation));
}

} // namespace runtime
