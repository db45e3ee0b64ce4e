/*
 * Implements the single application object, its lifecycle state machine that posts notifications
 * on the default centre, and URL opening decided by the device profile. The installed application
 * sits in a heap-held shared_ptr: install() fills it once, and sharedApplication() creates a plain
 * UIApplication if nothing was installed yet, after which install() fails. openURL asks
 * canOpenURL, logs the attempt on the current device and answers asynchronously.
 */
#include "platform/uikit/application.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/application_notifications.h"

#include <algorithm>
#include <cassert>
#include <cctype>

namespace uikit {

PV_REGISTER_CLASS(UIApplication);

namespace {

// Never destroyed: notifications may still reach the application during exit.
std::shared_ptr<UIApplication>& installedApplication()
{
    static auto* application = new std::shared_ptr<UIApplication>();
    return *application;
}

std::string lowercase(std::string_view text)
{
    std::string lower(text);
    // Passing each byte as unsigned char keeps std::tolower defined for bytes above 127; the
    // folding follows the C locale in force.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

const char* nameOf(UIApplicationState state)
{
    switch (state) {
    case UIApplicationState::Active:
        return "active";
    case UIApplicationState::Inactive:
        return "inactive";
    case UIApplicationState::Background:
        return "background";
    }
    // Reached only for a value outside the three enumerators, such as one cast from an integer.
    return "?";
}

std::optional<UIApplicationState> applicationStateNamed(std::string_view name)
{
    // Matching is exact and case-sensitive: "Active" yields nullopt.
    for (UIApplicationState state :
         {UIApplicationState::Active, UIApplicationState::Inactive, UIApplicationState::Background}) {
        if (name == nameOf(state))
            return state;
    }
    return std::nullopt;
}

UIApplication& UIApplication::sharedApplication()
{
    assert(dispatch::isMainThread());
    std::shared_ptr<UIApplication>& application = installedApplication();
    // Creating one here makes a later install() answer false, which UIApplicationMain reports as
    // an application made too early.
    if (!application)
        application = std::make_shared<UIApplication>();
    return *application;
}

bool UIApplication::install(std::shared_ptr<UIApplication> application)
{
    assert(dispatch::isMainThread());
    std::shared_ptr<UIApplication>& installed = installedApplication();
    // The existing application is kept and `application` is dropped.
    if (installed)
        return false;
    installed = std::move(application);
    return true;
}

void UIApplication::setApplicationState(UIApplicationState state)
{
    assert(dispatch::isMainThread());
    // One step at a time along active - inactive - background; an observer may
    // read applicationState() and sees the state before a "will" and after a "did".
    while (state_ != state) {
        if (state_ == UIApplicationState::Active) {
            post(UIApplicationWillResignActiveNotification);
            state_ = UIApplicationState::Inactive;
        } else if (state_ == UIApplicationState::Background) {
            post(UIApplicationWillEnterForegroundNotification);
            state_ = UIApplicationState::Inactive;
        } else if (state == UIApplicationState::Active) {
            state_ = UIApplicationState::Active;
            post(UIApplicationDidBecomeActiveNotification);
        } else {
            state_ = UIApplicationState::Background;
            post(UIApplicationDidEnterBackgroundNotification);
        }
    }
}

void UIApplication::openURL(const foundation::URL& url, const foundation::Dictionary& options,
                            OpenURLCompletion completion)
{
    assert(dispatch::isMainThread());
    // The completion always runs later on the main queue, even though the answer is known now, so
    // the caller sees it only after openURL returns.
    bool opened = canOpenURL(url);
    foundation::Dictionary fields{{"url", url.absoluteString()}, {"opened", opened}};
    if (!options.empty())
        fields.set("options", options);
    device::Device::current()->log().record("openURL", fields);
    if (completion)
        dispatch::Queue::main().async([completion = std::move(completion), opened] { completion(opened); });
}

bool UIApplication::canOpenURL(const foundation::URL& url) const
{
    std::shared_ptr<const device::Device> device = device::Device::current();
    std::string scheme = lowercase(url.scheme());
    std::vector<std::string> schemes = device->profile().textList("openableURLSchemes");
    // Both sides are lowercased, so "MAILTO" matches a "mailto" entry; an empty scheme never
    // opens.
    return !scheme.empty() &&
           std::any_of(schemes.begin(), schemes.end(), [&](const std::string& s) { return lowercase(s) == scheme; });
}

void UIApplication::post(const char* notification)
{
    foundation::NotificationCenter::defaultCenter().post(notification, this);
}

} // namespace uikit
