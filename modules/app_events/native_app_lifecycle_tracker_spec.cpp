#include "modules/app_events/native_app_lifecycle_tracker_spec.h"

namespace parvoxen {
namespace {

using runtime::NativeModuleBinding;
using runtime::ScriptContext;
using runtime::SyncResult;

JSValueRef getLifecycleEventsHost(NativeModuleBinding& binding, ScriptContext& script,
                                  std::span<const JSValueRef> arguments, JSValueRef* exception)
{
    return binding.invokeSync<&NativeAppLifecycleTrackerSpec::getLifecycleEvents, SyncResult::Array>(
        script, "getLifecycleEvents", arguments, exception);
}

JSValueRef getCurrentSessionHost(NativeModuleBinding& binding, ScriptContext& script,
                                 std::span<const JSValueRef> arguments, JSValueRef* exception)
{
    return binding.invokeSync<&NativeAppLifecycleTrackerSpec::getCurrentSession, SyncResult::Object>(
        script, "getCurrentSession", arguments, exception);
}

} // namespace

NativeAppLifecycleTrackerSpecJSI::NativeAppLifecycleTrackerSpecJSI(const runtime::BindingParameters& parameters)
    : NativeModuleBinding(parameters)
{
    addMethod("getLifecycleEvents", 0, getLifecycleEventsHost);
    addMethod("getCurrentSession", 0, getCurrentSessionHost);
    addEventEmitter(NativeAppLifecycleTrackerSpecBase::kAppStateChangeEvent);
    installEventEmitterCallback();
}

} // namespace parvoxen
