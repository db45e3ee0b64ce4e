#pragma once
// RNScreenshotDetection: NativeModules.RNScreenshotDetection, which tells the
// script each time the user takes a screenshot.
//
//   new NativeEventEmitter(NativeModules.RNScreenshotDetection)
//       .addListener("onScreenshotTaken", () => ...)   // body: {}
//
// It observes the screenshot notification from its creation, whether or not the
// script listens; each screenshot sends one event, which the event-emitter base
// delivers only while the script holds a listener. No methods of its own, no
// constants.
//
// Threading: set up on the main thread; its method queue is the main queue; the
// screenshot handler runs on the main thread, where UIKit posts the
// notification. addListener and removeListeners run on the script thread
// (ScriptEventEmitter).

#include "platform/foundation/notification_center.h"
#include "platform/runtime/modules/event_emitter.h"
#include "platform/runtime/modules/script_module.h"

#include <string>
#include <vector>

namespace parvoxen {

class RNScreenshotDetection : public runtime::ScriptEventEmitter {
public:
    static constexpr const char* kScreenshotTakenEvent = "onScreenshotTaken";

    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return true; }
    // None of its own: the script only subscribes (ScriptEventEmitter's methods).
    static std::vector<runtime::MethodExport> exportedMethods() { return {}; }

    RNScreenshotDetection();

    runtime::MethodQueue methodQueue() const override { return runtime::MethodQueue::Main; }
    std::vector<std::string> supportedEvents() const override;

private:
    void onScreenshot();

    // Observing ends when the instance goes.
    foundation::Observation screenshotObservation_;
};

} // namespace parvoxen
