/*
 * Queues view lookups for a manager's commands onto the main queue.
 */
#include "platform/runtime/views/view_manager.h"

#include "platform/dispatch/queue.h"
#include "platform/runtime/views/ui_manager.h"

namespace runtime {

void ViewManager::resolveView(std::int64_t tag, ViewBlock block) const
{
    // Holds the UIManager weakly, so a queued block neither keeps the runtime alive nor runs once
    // it is gone.
    dispatch::Queue::main().async([uiManager = uiManager_, tag, block = std::move(block)] {
        std::shared_ptr<UIManager> manager = uiManager.lock();
        if (manager && manager->isValid())
            block(manager->viewForTag(tag));
    });
}

} // namespace runtime
