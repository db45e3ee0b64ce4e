#pragma once
// The classic module contract: a native class the script reaches as
// NativeModules.<Name>.
//
// A module class derives from ScriptModule, registers itself with
// PV_REGISTER_MODULE (module_registry.h) and declares, as static members of its
// own (checked when compiling; ScriptEventEmitter and ViewManager declare none
// that could stand in, and the emitter's methods are added to the class's):
//   static std::string moduleName();            // empty: the class name
//   static bool requiresMainQueueSetup();
//   static std::vector<MethodExport> exportedMethods();   // method_export.h; {} for none
// The runtime creates one instance per runtime (on the main thread when
// requiresMainQueueSetup() answers true, where it also reads the constants),
// attaches its RuntimeLink, reads constantsToExport() once, and then calls the
// exported methods: asynchronous ones on methodQueue(), synchronous ones on the
// script thread.
//
// Threading: constantsToExport() and didAttach() on the set-up thread, before any
// method runs; methodQueue() may be asked on any thread; runtimeLink() on any
// thread once set up.

#include "platform/foundation/value.h"
#include "platform/runtime/modules/runtime_link.h"

#include <memory>
#include <string>
#include <vector>

namespace runtime {

enum class MethodQueue {
    Own,  // a serial queue of the module's own
    Main, // the main queue
    View, // the runtime's one view queue (view managers)
};

struct MethodExport;

class ScriptModule {
public:
    virtual ~ScriptModule() = default;

    // Each module class declares its own (above); these make a class that does
    // not a compile error instead of a module with no name or methods.
    static std::string moduleName() = delete;
    static bool requiresMainQueueSetup() = delete;
    static std::vector<MethodExport> exportedMethods() = delete;

    // Read once, at set-up; visible to the script as properties of the module object.
    virtual foundation::Dictionary constantsToExport() { return {}; }
    virtual MethodQueue methodQueue() const { return MethodQueue::Own; }

    // The runtime that created this instance; null before set-up.
    const std::shared_ptr<const RuntimeLink>& runtimeLink() const { return link_; }

    // Runtime only, at set-up: links the instance, then calls didAttach().
    void attach(std::shared_ptr<const RuntimeLink> link);

protected:
    // After the link is set and before the constants are read.
    virtual void didAttach() {}

private:
    std::shared_ptr<const RuntimeLink> link_;
};

inline void ScriptModule::attach(std::shared_ptr<const RuntimeLink> link)
{
    link_ = std::move(link);
    didAttach();
}

} // namespace runtime
