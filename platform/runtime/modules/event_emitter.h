#pragma once
// The base of a classic module that sends events to the script.
//
// The module declares its event names (supportedEvents(), read once at set-up).
// The script subscribes through `new NativeEventEmitter(NativeModules.Name)`,
// which calls the exported addListener(eventName) and removeListeners(count);
// these run synchronously on the script thread and keep a listener count.
// sendEvent() hands an event to the script only while the count is above zero;
// otherwise the event is dropped with one system-log line naming it. An event
// the module does not declare is refused with a log line. A listener added for
// such an event is logged once per event name, however often the script adds one.
//
// Threading: sendEvent() and listenerCount() from any thread; addListener and
// removeListeners on the script thread (as the script calls them), which alone
// touch the names already logged.

#include "platform/foundation/value.h"
#include "platform/runtime/modules/script_module.h"

#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace runtime {

struct MethodExport;

class ScriptEventEmitter : public ScriptModule {
public:
    virtual std::vector<std::string> supportedEvents() const = 0;

    void sendEvent(const std::string& eventName, foundation::Dictionary body) const;
    int listenerCount() const { return listenerCount_.load(std::memory_order_acquire); }

    // Exported to the script.
    void addListener(const std::string& eventName);
    void removeListeners(double count);

    // The export records of addListener and removeListeners; the registry adds
    // them to every class derived from this one.
    static std::vector<MethodExport> emitterMethods();

protected:
    void didAttach() override;

private:
    std::string name() const;

    std::set<std::string> supported_; // written at set-up, read-only after
    std::set<std::string> reportedUnsupported_; // script thread
    std::atomic<int> listenerCount_{0};
};

} // namespace runtime
