// ParvoxenApp: registration, export table, constants, and the privacy and
// identity methods.

#include "modules/device_services/parvoxen_app.h"

#include "platform/adsupport/identifier_manager.h"
#include "platform/apptracking/tracking_manager.h"
#include "platform/devicecheck/dc_device.h"
#include "platform/foundation/base64.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/user_defaults.h"
#include "platform/runtime/modules/module_registry.h"

#include <map>
#include <utility>

namespace parvoxen {
namespace {

using apptracking::ATTrackingManager;
using apptracking::AuthorizationStatus;
using foundation::Value;
using runtime::PromiseReject;
using runtime::PromiseResolve;

// The getTCString and setTCString methods both use this user-defaults key, so they must agree on
// it.
constexpr const char* kConsentStringKey = "IABTCF_TCString";
// Every rejection of getDeviceCheckToken uses this code, both the one made before token generation
// and those made inside its completion.
constexpr const char* kDeviceCheckErrorCode = "getDeviceCheckToken_error";

// Translates the platform status into the uppercase keys of the ATT_STATUS constant.
const char* statusKey(AuthorizationStatus status)
{
    switch (status) {
    case AuthorizationStatus::NotDetermined:
        return "NOT_DETERMINED";
    case AuthorizationStatus::Restricted:
        return "RESTRICTED";
    case AuthorizationStatus::Denied:
        return "DENIED";
    case AuthorizationStatus::Authorized:
        return "AUTHORIZED";
    }
    // Statuses of newer systems.
    return "UNKNOWN";
}

} // namespace

PV_REGISTER_MODULE(ParvoxenApp)

std::vector<runtime::MethodExport> ParvoxenApp::exportedMethods()
{
    using M = ParvoxenApp;
    using runtime::exportMethod;
    // Entries whose selector ends in resolve and reject return promises to the script. The last
    // entry's third argument exports language under the name setLanguage.
    return {
        exportMethod("getIDFA:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &M::getIDFA),
        exportMethod("shareToIMessage:(NSDictionary *)config resolver:(PromiseResolve)resolve "
                     "rejecter:(PromiseReject)reject",
                     &M::shareToIMessage),
        exportMethod("getAttStatus:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &M::getAttStatus),
        exportMethod("requestTrackingPermission:(PromiseResolve)resolve rejecter:(PromiseReject)reject",
                     &M::requestTrackingPermission),
        exportMethod("getUiFps:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &M::getUiFps),
        exportMethod("getTCString:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &M::getTCString),
        exportMethod("setTCString:(NSString *)tcString :(PromiseResolve)resolve rejecter:(PromiseReject)reject",
                     &M::setTCString),
        exportMethod("getMediaTime:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &M::getMediaTime),
        exportMethod("log:(NSString *)message", &M::log),
        exportMethod("getMemoryUsageInMb:(PromiseResolve)resolve rejecter:(PromiseReject)reject",
                     &M::getMemoryUsageInMb),
        exportMethod("isVpnConnected:(PromiseResolve)resolve rejecter:(PromiseReject)reject", &M::isVpnConnected),
        exportMethod("getDeviceCheckToken:(PromiseResolve)resolve rejecter:(PromiseReject)reject",
                     &M::getDeviceCheckToken),
        exportMethod("restart:(NSString *)reason", &M::restart),
        exportMethod("language:(NSString *)lang", &M::language, "setLanguage"),
    };
}

// The constantsToExport and currentAttStatusString methods both read this table, so the keys the
// script sees in ATT_STATUS and the texts its promises receive come from one source.
const foundation::Dictionary& ParvoxenApp::attStatusMap()
{
    // Built once, safely from any thread: a tracking completion on the pool may
    // be its first user.
    static const foundation::Dictionary map{
        {"NOT_DETERMINED", "not-determined"},
        {"RESTRICTED", "restricted"},
        {"DENIED", "denied"},
        {"AUTHORIZED", "authorized"},
        {"UNKNOWN", "unknown"},
        {"UNAVAILABLE", "unavailable"},
    };
    return map;
}

foundation::Dictionary ParvoxenApp::constantsToExport()
{
    // The environment is read each time constants are exported, and only the exact value "true"
    // enables profiling; "1" or "TRUE" give false.
    const std::map<std::string, std::string> environment = foundation::ProcessInfo::processInfo().environment();
    const auto profiling = environment.find("__PROFILING__");
    return {
        {"__PROFILING__", profiling != environment.end() && profiling->second == "true"},
        {"ATT_STATUS", attStatusMap()},
        {"HAS_PLAY_SERVICES", true},
    };
}

bool ParvoxenApp::isAdvertisingTrackingEnabled() const
{
    // Only Authorized counts; NotDetermined, Restricted, Denied and any newer status all read as
    // not enabled.
    return ATTrackingManager::trackingAuthorizationStatus() == AuthorizationStatus::Authorized;
}

std::string ParvoxenApp::currentAttStatusString() const
{
    // Every key statusKey() answers is in the map.
    return *attStatusMap().find(statusKey(ATTrackingManager::trackingAuthorizationStatus()))->asString();
}

void ParvoxenApp::getIDFA(PromiseResolve resolve, PromiseReject)
{
    // Without authorization the promise resolves with an empty text rather than rejecting, so
    // callers must test for "".
    if (!isAdvertisingTrackingEnabled()) {
        resolve("");
        return;
    }
    resolve(adsupport::ASIdentifierManager::sharedManager().advertisingIdentifier().uuidString());
}

void ParvoxenApp::getAttStatus(PromiseResolve resolve, PromiseReject)
{
    resolve(currentAttStatusString());
}

void ParvoxenApp::requestTrackingPermission(PromiseResolve resolve, PromiseReject)
{
    // The status the completion passes is not used: the answer is read afresh.
    ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(
        [self = shared_from_this(), resolve = std::move(resolve)](AuthorizationStatus) {
            // The captured shared_from_this keeps the module alive until this completion, which
            // may run on a pool thread, settles the promise.
            resolve(self->currentAttStatusString());
        });
}

void ParvoxenApp::getTCString(PromiseResolve resolve, PromiseReject)
{
    // Reading user defaults raises no error here, so nothing rejects.
    if (std::optional<Value> stored = foundation::UserDefaults::standard()->objectForKey(kConsentStringKey)) {
        // Resolves with whatever value is stored under the key, even one that is not text; an
        // absent key resolves to null below.
        resolve(std::move(*stored));
        return;
    }
    resolve(Value());
}

void ParvoxenApp::setTCString(const std::string& tcString, PromiseResolve resolve, PromiseReject reject)
{
    // Written without synchronising: the store saves it by itself.
    foundation::Status stored = foundation::UserDefaults::standard()->setValue(tcString, kConsentStringKey);
    if (!stored) {
        // The platform error's description becomes the rejection message, and the error itself is
        // attached.
        reject("setTCString_error", stored.error().localizedDescription(), stored.error());
        return;
    }
    resolve(Value());
}

void ParvoxenApp::getDeviceCheckToken(PromiseResolve resolve, PromiseReject reject)
{
    const devicecheck::DCDevice& device = devicecheck::DCDevice::currentDevice();
    // An unsupported device rejects at once, without calling the token generator.
    if (!device.isSupported()) {
        reject(kDeviceCheckErrorCode, "Not supported");
        return;
    }
    device.generateTokenWithCompletionHandler(
        [resolve = std::move(resolve), reject = std::move(reject)](std::optional<foundation::Bytes> token,
                                                                   std::optional<foundation::Error> error) {
            // An error wins over any token. An empty token without an error is treated as a
            // failure, so the script never receives an empty Base64 text.
            if (error)
                reject(kDeviceCheckErrorCode, error->localizedDescription(), *error);
            else if (token && !token->data.empty())
                resolve(foundation::base64Encode(*token));
            else
                reject(kDeviceCheckErrorCode, "Token creation failure");
        });
}

} // namespace parvoxen
