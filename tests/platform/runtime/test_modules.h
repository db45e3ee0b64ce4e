#pragma once
// Modules that exist only for the runtime's tests. They are linked from a static
// library through pv_link_script_modules, which also shows that the registrars
// survive linking.

#include "platform/foundation/value.h"
#include "platform/runtime/engine/script_callback.h"
#include "platform/runtime/modules/event_emitter.h"
#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/modules/promise.h"
#include "platform/runtime/modules/script_module.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace runtime::tests {

// Own serial queue: calls, arguments, promises.
class ProbeModule : public ScriptModule {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods();
    foundation::Dictionary constantsToExport() override;

    void echo(foundation::Value value, PromiseResolve resolve, PromiseReject reject);
    void typed(std::string text, double number, bool flag, std::int64_t count, foundation::Dictionary object,
               foundation::Array list, PromiseResolve resolve, PromiseReject reject);
    void optionals(std::optional<std::string> text, std::optional<foundation::Dictionary> object,
                   PromiseResolve resolve, PromiseReject reject);
    void resolveTwice(PromiseResolve resolve, PromiseReject reject);
    void resolveThenReject(PromiseResolve resolve, PromiseReject reject);
    void rejectWithError(PromiseResolve resolve, PromiseReject reject);
    void rejectPlain(PromiseResolve resolve, PromiseReject reject);
    void dropCallbacks(PromiseResolve resolve, PromiseReject reject);
    void throwing(PromiseResolve resolve, PromiseReject reject);
    void whereAmI(PromiseResolve resolve, PromiseReject reject);
    void callBack(ScriptCallback callback, double times);
    // Pool threads race to settle the same promise.
    void settleFromPool(double racers, PromiseResolve resolve, PromiseReject reject);
    void record(const std::string& text);
    void language(std::string lang);
    void tcString(std::string text, PromiseResolve resolve, PromiseReject reject);
    void spaced(std::string text);
    void noColon();
    double sum(double a, double b) const;
    // Synchronous, and waits for the main thread.
    bool askMainThread() const;
    // Synchronous: throws when asked to, else answers none.
    std::optional<std::string> explode(bool really) const;
    std::vector<std::string> names() const;

    std::vector<std::string> recorded() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> recorded_;
};

// Main queue, set up on the main thread.
class MainProbe : public ScriptModule {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return true; }
    static std::vector<MethodExport> exportedMethods();
    MainProbe();
    MethodQueue methodQueue() const override { return MethodQueue::Main; }
    foundation::Dictionary constantsToExport() override;
    void whereAmI(PromiseResolve resolve, PromiseReject reject);

    bool createdOnMain;
};

// The runtime's view queue, under a module name of its own.
class ViewProbe : public ScriptModule {
public:
    static std::string moduleName() { return "ViewProbeRenamed"; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods();
    MethodQueue methodQueue() const override { return MethodQueue::View; }
    void whereAmI(PromiseResolve resolve, PromiseReject reject);
};

class EventProbe : public ScriptEventEmitter {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return false; }
    static std::vector<MethodExport> exportedMethods();
    std::vector<std::string> supportedEvents() const override { return {"onPing", "onPong"}; }
    // Sends `count` "onPing" events {"i": 0...} from the module's queue, then resolves.
    void ping(double count, PromiseResolve resolve, PromiseReject reject);
};

} // namespace runtime::tests
