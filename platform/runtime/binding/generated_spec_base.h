#pragma once
// The base of a direct-binding module's generated spec class: it holds the
// event-emitter callback that the module's binding installs at the end of its
// construction, and emits the module's events through it.
//
//   class NativeAppLifecycleTrackerSpecBase : public runtime::GeneratedSpecBase {
//   protected:
//       void emitOnAppStateChange(foundation::Dictionary body) { emitEvent("onAppStateChange", std::move(body)); }
//   };
//
// An event raised while no callback is installed is dropped without a report.
// Once the runtime is gone the installed callback still runs, and the events it
// hands on go nowhere.
//
// Threading: setEventEmitterCallback() and emitEvent() from any thread, at once.

#include "platform/foundation/value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace runtime {

using EventEmitterCallback = std::function<void(const std::string& eventName, const foundation::Value& body)>;

class GeneratedSpecBase {
public:
    virtual ~GeneratedSpecBase() = default;

    // Replaces any earlier callback.
    void setEventEmitterCallback(EventEmitterCallback callback);

protected:
    void emitEvent(const std::string& eventName, const foundation::Value& body) const;

private:
    mutable std::mutex mutex_;
    // Shared, so that a call runs outside the lock while another thread replaces it.
    std::shared_ptr<const EventEmitterCallback> callback_;
};

} // namespace runtime
