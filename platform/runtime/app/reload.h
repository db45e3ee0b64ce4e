#pragma once
// The reload command: starts the running application afresh. Every application
// factory that has started a runtime tears down its script context and module
// instances, creates them again and runs the bundle and the application again
// in the same root view (see app_factory.h).
//
// Threading: triggerReload() from any thread; the reload itself happens on the
// main queue, after the work running there now, by way of the notification
// below, posted on the default notification centre on the main thread.

#include <string>

namespace runtime {

// userInfo: {"reason": text}.
inline constexpr const char* kRuntimeReloadNotification = "RuntimeReloadNotification";

void triggerReload(std::string reason);

} // namespace runtime
