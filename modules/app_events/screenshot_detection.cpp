/*
 * Registers RNScreenshotDetection and, from construction on, turns each screenshot notification
 * into one onScreenshotTaken event. The observation is a member, so observing stops when the
 * instance is destroyed.
 */
#include "modules/app_events/screenshot_detection.h"

#include "platform/runtime/modules/module_registry.h"
#include "platform/uikit/application_notifications.h"

namespace parvoxen {

PV_REGISTER_MODULE(RNScreenshotDetection)

RNScreenshotDetection::RNScreenshotDetection()
    : screenshotObservation_(foundation::NotificationCenter::defaultCenter().addObserver(
          this, uikit::UIApplicationUserDidTakeScreenshotNotification,
          [this](const foundation::Notification&) { onScreenshot(); }))
{
}

std::vector<std::string> RNScreenshotDetection::supportedEvents() const
{
    return {kScreenshotTakenEvent};
}

void RNScreenshotDetection::onScreenshot()
{
    // The body is always empty; delivery depends on the script holding a listener.
    sendEvent(kScreenshotTakenEvent, foundation::Dictionary{});
}

} // namespace parvoxen
