#include "platform/runtime/app/reload.h"

#include "platform/dispatch/queue.h"
#include "platform/foundation/notification_center.h"

namespace runtime {

void triggerReload(std::string reason)
{
    // Always queued, also on the main thread: the reload ends the runtime whose
    // code may be the caller.
    dispatch::Queue::main().async([reason = std::move(reason)] {
        foundation::NotificationCenter::defaultCenter().post(kRuntimeReloadNotification, nullptr,
                                                             {{"reason", reason}});
    });
}

} // namespace runtime
