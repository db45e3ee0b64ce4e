#pragma once
// One running instance of the UI runtime: the script engine on its thread, the
// module instances and the script-side API (NativeModules, NativeEventEmitter,
// AppRegistry, console, timers). A reload destroys the Runtime and makes a new one.
//
//   runtime::Runtime runtime(bundleURL, options);
//   runtime.start();                                  // modules set up, bundle queued
//   runtime.runApplication("Parvoxen", 1, props);     // run({rootTag, initialProps})
//   runtime.invalidate();                             // or let the destructor do it
//
// Threading: construct, start(), invalidate() and destroy on one owning thread
// (the main thread in the host), never on the script thread. start() waits for
// the main queue when a module needs main-thread set-up, so from any thread but
// the main thread the main run loop must be running. runApplication(),
// postToScript() and the accessors may be called from any thread.

#include "platform/dispatch/queue.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/runtime/module_registry.h"
#include "platform/runtime/module_table.h"
#include "platform/runtime/script_context.h"
#include "platform/runtime/script_gate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace runtime {

class ScriptThread;

struct RuntimeOptions {
    // Called after a fatal error (bundle load, application start) has been
    // written to standard error; the host's default ends the process with status 1.
    FatalErrorHandler onFatalError = exitOnFatalError;
    // The embedder's globals: on the script thread, after the runtime's own and
    // before the bundle runs.
    std::function<void(ScriptContext&)> installGlobals;
    // Where the module classes come from.
    const ModuleRegistry* registry = &ModuleRegistry::shared();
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
    // the main thread; then releases the module instances, each on its method
    // queue. Idempotent.
    void invalidate();
    bool isValid() const { return started_ && !invalidated_; }

    // Runs `work` on the script thread with the engine; false once invalidated.
    bool postToScript(ScriptGate::Work work) const;

    const foundation::URL& bundleURL() const { return bundleURL_; }
    const dispatch::Queue& viewQueue() const { return viewQueue_; }
    // Empty before start(); read-only after.
    const ModuleTable& modules() const { return modules_; }

private:
    // Script thread: the first item it runs.
    void boot();
    void loadBundle();

    foundation::URL bundleURL_;
    RuntimeOptions options_;
    dispatch::Queue viewQueue_;
    ModuleTable modules_;
    std::unique_ptr<ScriptThread> thread_;
    std::shared_ptr<ScriptGate> gate_;
    // Script thread only, from boot() until the teardown item.
    std::unique_ptr<ScriptContext> script_;
    ProtectedValue runApplication_;
    bool started_ = false;
    bool invalidated_ = false;
};

} // namespace runtime
