/*
 * Builds the script binding of AppLifecycleTracker: it maps the two synchronous methods to the
 * protocol, adds the onAppStateChange event property, and installs the module's event callback as
 * its last step.
 */
#include "modules/app_events/native_app_lifecycle_tracker_spec.h"

namespace parvoxen {

using runtime::SyncResult;

NativeAppLifecycleTrackerSpecJSI::NativeAppLifecycleTrackerSpecJSI(const runtime::BindingParameters& parameters)
    : NativeModuleBinding(parameters)
{
    addMethod<&NativeAppLifecycleTrackerSpec::getLifecycleEvents, SyncResult::Array>("getLifecycleEvents");
    addMethod<&NativeAppLifecycleTrackerSpec::getCurrentSession, SyncResult::Object>("getCurrentSession");
    addEventEmitter(NativeAppLifecycleTrackerSpecBase::kAppStateChangeEvent);
    installEventEmitterCallback();
}

} // namespace parvoxen
