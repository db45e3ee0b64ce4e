#pragma once
// One running instance of the UI runtime: the script engine on its thread, the
// module instances, the UI manager and the script-side API (NativeModules,
// NativeEventEmitter, TurboModuleRegistry, UIManager, AppRegistry, console,
// timers). A reload destroys the Runtime and makes a new one, with new module
// instances and a new UI manager.
//
//   runtime::Runtime runtime(bundleURL, options);
//   runtime.start();                                  // modules set up, bundle queued
//   runtime.uiManager().registerRootView(1, view);    // on the main thread
//   runtime.runApplication("Parvoxen", 1, props);     // run({rootTag, initialProps})
//   runtime.invalidate();                             // or let the destructor do it
//
// Threading: construct, start(), invalidate() and destroy on one owning thread
// (the main thread in the host), never on the script thread. start() waits for
// the main queue when a module needs main-thread set-up, so from any thread but
// the main thread the main run loop must be running. The script's first
// TurboModuleRegistry.get() of a module waits for the main queue as well. runApplication(),
// postToScript() and the accessors may be called from any thread; what the UI
// manager offers is main-thread work (ui_manager.h).

#include "platform/dispatch/queue.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/runtime/binding/direct_module_manager.h"
#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/engine/script_gate.h"
#include "platform/runtime/modules/module_registry.h"
#include "platform/runtime/modules/module_table.h"
#include "platform/runtime/views/ui_manager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace runtime {

class ScriptThread;
class ScriptUIManager;

struct RuntimeOptions {
    // Called after a fatal error (bundle load, application start) has been
    // written to standard error; the host's default ends the process with status 1.
    FatalErrorHandler onFatalError = exitOnFatalError;
    // The embedder's globals: on the script thread, after the runtime's own and
    // before the bundle runs.
    std::function<void(ScriptContext&)> installGlobals;
    // Where the module classes come from.
    const ModuleRegistry* registry = &ModuleRegistry::shared();
    // Whether the script may reach direct-binding modules (TurboModuleRegistry).
    bool directBindingModules = true;
};

class Runtime {
public:
    explicit Runtime(foundation::URL bundleURL, RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Sets up the modules, starts the script thread and queues the bundle's load
    // there. A bundle that cannot be read, or throws while loading, is fatal.
    // Call once.
    void start();

    // Queues run({rootTag, initialProps}) of the runnable registered under `name`.
    // An unknown name, or an exception while it runs, is fatal.
    void runApplication(std::string name, std::int64_t rootTag, foundation::Dictionary initialProps = {});

    // Ends the script (work already queued runs first), releases the engine and
    // joins the script thread, serving the main queue meanwhile when called on
    // the main thread; then forgets the views, and releases the module instances,
    // each on its method queue (direct-binding ones on the main queue). Module
    // calls still queued on their method queues are dropped. Idempotent.
    void invalidate();
    bool isValid() const { return started_ && !invalidated_; }

    // Runs `work` on the script thread with the engine; false once invalidated.
    bool postToScript(ScriptGate::Work work) const;

    const foundation::URL& bundleURL() const { return bundleURL_; }
    const dispatch::Queue& viewQueue() const { return viewQueue_; }
    // Empty before start(); read-only after.
    const ModuleTable& modules() const { return modules_; }
    // Views and tags; for the embedder, registerRootView(). Lives as long as the Runtime.
    UIManager& uiManager() const { return *uiManager_; }

private:
    // Script thread: the first item it runs.
    void boot();
    void loadBundle();

    foundation::URL bundleURL_;
    RuntimeOptions options_;
    dispatch::Queue viewQueue_;
    ModuleTable modules_;
    std::shared_ptr<UIManager> uiManager_;
    DirectModuleManager directModules_;
    std::unique_ptr<ScriptThread> thread_;
    std::shared_ptr<ScriptGate> gate_;
    // Script thread only, from boot() until the teardown item.
    std::unique_ptr<ScriptContext> script_;
    ProtectedValue runApplication_;
    std::unique_ptr<ScriptUIManager> scriptUIManager_;
    bool started_ = false;
    bool invalidated_ = false;
};

} // namespace runtime
