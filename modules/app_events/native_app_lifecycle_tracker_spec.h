#pragma once
// The generated interface of AppLifecycleTracker, as the code generator writes
// it from the script's module declaration: the protocol the module implements,
// the base that holds its event callback, and the native binding that maps the
// script's names to the protocol's members.
//
// Threading: the protocol's members run on the script thread (synchronous
// calls). emitOnAppStateChange() and setEventEmitterCallback() from any thread
// (GeneratedSpecBase). The binding is built, used and destroyed on the script
// thread; the callback it installs may be called from any thread.

#include "platform/foundation/value.h"
#include "platform/runtime/binding/direct_binding_module.h"
#include "platform/runtime/binding/generated_spec_base.h"
#include "platform/runtime/binding/native_module_binding.h"

namespace parvoxen {

// The protocol: the classic module contract with the direct-binding contract,
// and the module's two synchronous methods.
class NativeAppLifecycleTrackerSpec : public runtime::DirectBindingModule {
public:
    virtual foundation::Array getLifecycleEvents() = 0;
    virtual foundation::Dictionary getCurrentSession() = 0;
};

// Holds the event callback (empty until the binding installs it); an event
// raised without one is dropped.
class NativeAppLifecycleTrackerSpecBase : public runtime::GeneratedSpecBase {
public:
    static constexpr const char* kAppStateChangeEvent = "onAppStateChange";

protected:
    void emitOnAppStateChange(const foundation::Dictionary& body) { emitEvent(kAppStateChangeEvent, body); }
};

// The binding: "getLifecycleEvents" (answers an array) and "getCurrentSession"
// (answers an object), no arguments, and the event property "onAppStateChange".
// Installs the module's event callback as the last step of its construction.
class NativeAppLifecycleTrackerSpecJSI : public runtime::NativeModuleBinding {
public:
    explicit NativeAppLifecycleTrackerSpecJSI(const runtime::BindingParameters& parameters);
    ~NativeAppLifecycleTrackerSpecJSI() override = default;
};

} // namespace parvoxen
