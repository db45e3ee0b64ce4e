/*
 * Defines the control commands through which the simulated system acts on the shared application.
 * Each one checks its arguments, answers a usage error in the command error domain when they don't
 * fit, and otherwise acts and answers Done. The url and user-activity commands ask the delegate
 * and log its answer, state drives setApplicationState, and screenshot posts a notification.
 * deliverURL is also used at launch.
 */
#include "platform/uikit/application_commands.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/application.h"
#include "platform/uikit/application_notifications.h"

#include <cassert>
#include <optional>

namespace uikit {
namespace {

using foundation::Status;

// The control channel names the command in its report: the text says only what is wrong.
foundation::Error usage(const std::string& text)
{
    // Every usage error carries code 1; only the text tells them apart.
    return foundation::Error::withDescription(kApplicationCommandErrorDomain, 1, text);
}

void record(std::string_view event, foundation::Dictionary fields)
{
    device::Device::current()->log().record(event, fields);
}

Status openURL(const std::vector<std::string>& arguments)
{
    // One or two arguments: the URL, then optionally the source application, stored under the
    // source-application option key.
    if (arguments.empty() || arguments.size() > 2)
        return usage("usage: url URL [SOURCE-APPLICATION]");
    std::optional<foundation::URL> url = foundation::URL::parse(arguments[0]);
    if (!url)
        return usage("\"" + arguments[0] + "\" is not a URL");
    foundation::Dictionary options;
    if (arguments.size() == 2)
        options.set(UIApplicationOpenURLOptionsSourceApplicationKey, arguments[1]);

    // The command succeeds whether or not the delegate handled the URL; the answer shows only in
    // the log.
    deliverURL(*url, options);
    return foundation::Done{};
}

// What the system does with the objects a delegate hands back: each restores
// the activity's state.
RestorationHandler restorationHandler(NSUserActivity activity)
{
    // The handler owns its own copy of the activity, so it stays valid when the delegate calls it
    // after continueUserActivity has returned.
    return [activity = std::move(activity)](std::optional<std::vector<std::shared_ptr<UIResponder>>> objects) {
        assert(dispatch::isMainThread());
        foundation::Dictionary fields{{"url", activity.webpageURL()->absoluteString()}};
        // A nullopt answer logs objects as an empty value and restores nothing; an empty list logs
        // 0; null entries are skipped below.
        fields.set("objects", objects ? foundation::Value(objects->size()) : foundation::Value());
        record("user-activity.restoration", fields);
        if (!objects)
            return;
        for (const std::shared_ptr<UIResponder>& object : *objects) {
            if (object)
                object->restoreUserActivityState(activity);
        }
    };
}

Status continueUserActivity(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1)
        return usage("usage: user-activity URL");
    std::optional<foundation::URL> url = foundation::URL::parse(arguments[0]);
    if (!url)
        return usage("\"" + arguments[0] + "\" is not a URL");
    NSUserActivity activity(NSUserActivityTypeBrowsingWeb);
    activity.setWebpageURL(*url);

    UIApplication& application = UIApplication::sharedApplication();
    std::shared_ptr<UIApplicationDelegate> delegate = application.delegate();
    // Without a delegate the activity counts as unhandled, and the restoration handler is never
    // offered to anyone.
    bool handled = delegate && delegate->continueUserActivity(application, activity, restorationHandler(activity));
    record("user-activity", {{"url", url->absoluteString()}, {"handled", handled}});
    return foundation::Done{};
}

Status changeState(const std::vector<std::string>& arguments)
{
    // A wrong argument count and an unknown state name both end in the same usage error.
    std::optional<UIApplicationState> state =
        arguments.size() == 1 ? applicationStateNamed(arguments[0]) : std::nullopt;
    if (!state)
        return usage("usage: state active|inactive|background");
    UIApplication::sharedApplication().setApplicationState(*state);
    return foundation::Done{};
}

Status takeScreenshot(const std::vector<std::string>& arguments)
{
    if (!arguments.empty())
        return usage("usage: screenshot");
    // Posted with the application as sender; no device-log entry is written for it.
    foundation::NotificationCenter::defaultCenter().post(UIApplicationUserDidTakeScreenshotNotification,
                                                         &UIApplication::sharedApplication());
    return foundation::Done{};
}

} // namespace

bool deliverURL(const foundation::URL& url, const foundation::Dictionary& options)
{
    assert(dispatch::isMainThread());
    UIApplication& application = UIApplication::sharedApplication();
    std::shared_ptr<UIApplicationDelegate> delegate = application.delegate();
    // No delegate means unhandled; the log records the URL's absolute string either way.
    bool handled = delegate && delegate->openURL(application, url, options);
    record("url", {{"url", url.absoluteString()}, {"handled", handled}});
    return handled;
}

std::vector<ApplicationCommand> applicationCommands()
{
    // UIApplicationMain registers these with the control channel in this order.
    return {
        {"url", openURL},
        {"user-activity", continueUserActivity},
        {"state", changeState},
        {"screenshot", takeScreenshot},
    };
}

} // namespace uikit
