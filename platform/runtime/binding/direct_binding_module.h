#pragma once
// The direct-binding contract: a module the script reaches through
// TurboModuleRegistry.get(name) rather than NativeModules. Such a class stays
// out of the module registry; it registers with the class registry under the
// name the script asks for, and answers its binding:
//
//   class AppLifecycleTracker : public NativeAppLifecycleTrackerSpecBase,   // a GeneratedSpecBase
//                               public runtime::DirectBindingModule {
//   public:
//       std::shared_ptr<runtime::NativeModuleBinding> makeBinding(const runtime::BindingParameters& p) override
//       {
//           return std::make_shared<NativeAppLifecycleTrackerSpecJSI>(p);
//       }
//   };
//   PV_REGISTER_CLASS(AppLifecycleTracker);
//
// The first time the script asks for the name, the runtime's module manager
// (direct_module_manager.h) creates the runtime's one instance on the main
// thread, then asks it for its binding (native_module_binding.h) on the script
// thread. The binding maps script method names to the instance's members and
// carries its event emitters. A direct-binding module is not attached to a
// RuntimeLink: it reaches the script only through its binding.
//
// Threading: created, and finally released, on the main thread; makeBinding()
// runs on the script thread, once per runtime.

#include "platform/runtime/engine/script_gate.h"
#include "platform/runtime/modules/script_module.h"

#include <memory>
#include <string>

namespace runtime {

class DirectBindingModule;
class NativeModuleBinding;

// What the runtime hands to makeBinding(); a binding takes it over unchanged.
struct BindingParameters {
    std::string moduleName;
    std::shared_ptr<DirectBindingModule> instance;
    // The runtime's way to the script thread, where events are delivered.
    std::shared_ptr<ScriptGate> scriptInvoker;
};

class DirectBindingModule : public ScriptModule {
public:
    // Script thread. Null refuses the binding: the script gets null for the module.
    virtual std::shared_ptr<NativeModuleBinding> makeBinding(const BindingParameters& parameters) = 0;
};

} // namespace runtime
