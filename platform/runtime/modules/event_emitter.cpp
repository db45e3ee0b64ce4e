/*
 * Keeps the listener bookkeeping of an event-sending module. didAttach copies the declared event
 * names once. addListener and removeListeners adjust an atomic count as the script calls them, and
 * sendEvent checks the names and the count before handing an event to the runtime link. Each
 * refused or dropped event, and the first listener for each undeclared name, leaves one system-log
 * line.
 */
#include "platform/runtime/modules/event_emitter.h"

#include "platform/foundation/system_log.h"
#include "platform/runtime/modules/method_export.h"

#include <cmath>

namespace runtime {

void ScriptEventEmitter::didAttach()
{
    for (auto& event : supportedEvents())
        supported_.insert(std::move(event));
}

std::string ScriptEventEmitter::name() const
{
    return runtimeLink() ? runtimeLink()->moduleName() : std::string("an unattached module");
}

void ScriptEventEmitter::sendEvent(const std::string& eventName, foundation::Dictionary body) const
{
    if (!supported_.contains(eventName)) {
        foundation::systemLog("Event \"" + eventName + "\" is refused: " + name()
                              + " does not list it among its supported events");
        return;
    }
    // A positive count is not enough: with no runtime link the event is still dropped.
    if (listenerCount() <= 0 || !runtimeLink()) {
        foundation::systemLog("Event \"" + eventName + "\" of " + name() + " is dropped: no listeners");
        return;
    }
    if (!runtimeLink()->emit(eventName, std::move(body)))
        foundation::systemLog("Event \"" + eventName + "\" of " + name() + " is dropped: the runtime has ended");
}

void ScriptEventEmitter::addListener(const std::string& eventName)
{
    // insert().second is true only the first time a name is seen, so the line is logged once per
    // undeclared name.
    if (!supported_.contains(eventName) && reportedUnsupported_.insert(eventName).second)
        foundation::systemLog("A listener was added for \"" + eventName + "\", which " + name()
                              + " does not list among its supported events");
    listenerCount_.fetch_add(1, std::memory_order_acq_rel);
}

void ScriptEventEmitter::removeListeners(double count)
{
    // The negated comparison also rejects NaN, and trunc rejects fractions; Infinity passes both.
    if (!(count >= 0) || std::trunc(count) != count) {
        foundation::systemLog(name() + ".removeListeners: the count must be a whole number");
        return;
    }
    // The cap keeps the int cast in range; Infinity, for example, becomes 1e9 and empties the
    // count.
    int remove = static_cast<int>(std::min(count, 1e9));
    int current = listenerCount_.load(std::memory_order_acquire);
    int next;
    do {
        // The count never drops below 0; on failure compare_exchange_weak reloads `current`, so
        // `next` is recomputed from the latest count.
        next = std::max(current - remove, 0);
    } while (!listenerCount_.compare_exchange_weak(current, next, std::memory_order_acq_rel));
    // `current` is the count the successful exchange replaced, so removing 5 with 3 registered
    // logs 5 against 3.
    if (remove > current)
        foundation::systemLog(name() + ".removeListeners: removed " + std::to_string(remove) + " listeners but only "
                              + std::to_string(current) + " were registered");
}

std::vector<MethodExport> ScriptEventEmitter::emitterMethods()
{
    // Each selector string gives the exported name and its parameter type.
    return {
        exportSyncMethod("addListener:(NSString *)eventName", &ScriptEventEmitter::addListener),
        exportSyncMethod("removeListeners:(double)count", &ScriptEventEmitter::removeListeners),
    };
}

} // namespace runtime
