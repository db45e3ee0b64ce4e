#pragma once
// ParvoxenApp: NativeModules.ParvoxenApp, the script's device services.
//
//   getIDFA()                   -> the advertising identifier, "" unless tracking is authorized
//   shareToIMessage(config)     -> "ok" once a message composer is made and shown: config
//                                  {message?: text, url?: path of an image, attached as PNG};
//                                  rejects "ParvoxenAppNative" when texts cannot be sent or
//                                  config cannot be composed
//   getAttStatus()              -> tracking status text ("authorized", ..., "unknown")
//   requestTrackingPermission() -> the status text once the request has completed
//   getUiFps()                  -> {fps}, the frames the display showed over about one second
//   getTCString()               -> the stored consent string, or null
//   setTCString(tcString)       -> null once stored; rejects "setTCString_error"
//   getMediaTime()              -> the media clock in whole milliseconds, at most 2147483647
//   log(message)                -> one system log line "NativeParvoxenApp <message>"
//   getMemoryUsageInMb()        -> {total, used} in whole MiB; rejects "error"
//   isVpnConnected()            -> whether the proxy settings name a VPN interface
//   getDeviceCheckToken()       -> a DeviceCheck token as Base64; rejects "getDeviceCheckToken_error"
//   restart(reason)             -> reloads the script
//   setLanguage(lang)           -> stores the language tag under "AppleLanguages"
// Constants: "__PROFILING__" (the environment variable is exactly "true"),
// "ATT_STATUS" (attStatusMap) and "HAS_PLAY_SERVICES" (true).
//
// Threading:
// - The runtime creates the instance and reads its constants on the main thread,
//   and runs every exported method there (the method queue is the main queue).
// - The frame-rate state (displayLink_, frameCount_, startTime_), tick(),
//   completeFpsSample() and the composer's delegate call: main thread only.
// - The tracking and DeviceCheck completions run on pool threads and settle
//   their promises there. The tracking completion holds the instance and reads
//   the status through it; neither touches the frame-rate state.
// - attStatusMap() is built once, safely from any thread; restart() may be called
//   from any thread and hops to the main thread; the other members that are not
//   exported keep no state and may be called from any thread.

#include "platform/foundation/value.h"
#include "platform/kernel/task.h"
#include "platform/messageui/message_compose_view_controller.h"
#include "platform/quartzcore/display_link.h"
#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/modules/promise.h"
#include "platform/runtime/modules/script_module.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parvoxen {

class ParvoxenApp : public runtime::ScriptModule,
                    public messageui::MFMessageComposeViewControllerDelegate,
                    public std::enable_shared_from_this<ParvoxenApp> {
public:
    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return true; }
    static std::vector<runtime::MethodExport> exportedMethods();

    runtime::MethodQueue methodQueue() const override { return runtime::MethodQueue::Main; }
    foundation::Dictionary constantsToExport() override;

    // Status key to status text, six pairs; "UNAVAILABLE" is exported but never answered.
    static const foundation::Dictionary& attStatusMap();

    // Exported (Privacy and identity).
    void getIDFA(runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    virtual void getAttStatus(runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    virtual void requestTrackingPermission(runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    void getTCString(runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    void setTCString(const std::string& tcString, runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    void getDeviceCheckToken(runtime::PromiseResolve resolve, runtime::PromiseReject reject);

    // Exported (Diagnostics and utilities).
    void getMemoryUsageInMb(runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    virtual void getUiFps(runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    void getMediaTime(runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    virtual void isVpnConnected(runtime::PromiseResolve resolve, runtime::PromiseReject reject);
    virtual void shareToIMessage(const foundation::Dictionary& config, runtime::PromiseResolve resolve,
                                 runtime::PromiseReject reject);
    // setLanguage: a null text is the empty text.
    void language(const std::optional<std::string>& lang);
    void log(const std::string& message);
    void restart(const std::string& reason);

    // The composer ends: prints the outcome and dismisses it.
    void messageComposeViewControllerDidFinishWithResult(messageui::MFMessageComposeViewController& controller,
                                                         messageui::MessageComposeResult result) override;

    // Not exported.
    bool isAdvertisingTrackingEnabled() const;
    virtual std::string currentAttStatusString() const;
    virtual bool isVpnActive() const;
    // Stores the tag of `lang` as the one preferred language and synchronises.
    // A text that names no language changes nothing and is logged.
    void setCurrentLanguage(const std::string& lang);
    // The locale's identifier when `lang` names a country, else its language
    // with the current locale's country ("fr" in Canada: "fr-CA"), else the
    // language alone; none when `lang` names no language.
    std::optional<std::string> getLanguageTag(const std::string& lang) const;
    // The first preferred language, if one is stored.
    std::optional<std::string> getUserLocale() const;

protected:
    // The display link's target: one more frame.
    virtual void tick();

    // The platform calls below, which tests replace.
    // CACurrentMediaTime.
    virtual double currentMediaTime() const;
    // task_info(mach_task_self_, MACH_TASK_BASIC_INFO, ...).
    virtual kernel::KernReturn taskBasicInfo(kernel::MachTaskBasicInfo& info) const;
    // The runtime's reload command.
    virtual void runReloadCommand(const std::string& reason);

private:
    void completeFpsSample(const runtime::PromiseResolve& resolve);

    // The composer's error domain and rejection code.
    const std::string domain_ = "ParvoxenAppNative";
    std::unique_ptr<quartzcore::CADisplayLink> displayLink_;
    std::int64_t frameCount_ = 0;
    // Seconds of the media clock.
    double startTime_ = 0;
};

} // namespace parvoxen
