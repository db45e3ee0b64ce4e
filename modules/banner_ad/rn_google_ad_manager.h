#pragma once
// RNGoogleAdManager: NativeModules.RNGoogleAdManager, through which the script
// configures the two advertising clients that banners use later. Each method
// sets process-wide settings of a client and answers nothing; nothing is kept
// here.
//
//   initialize(options)          the ad-serving client's request configuration:
//                                test-device identifiers (replaced at every call)
//                                and, when the options hold
//                                "setPublisherFirstPartyIDEnabled", the
//                                first-party ID switch
//   apsInit(appKey)              the bidding client's application key, and its
//                                rich-media policy to Custom (1)
//   apsUseGeoLocation(enabled)   the bidding client's geolocation switch
//   apsEnableLogging(enabled)    the bidding client's log level: All (0) or Off (70)
//   apsEnableTesting(enabled)    the bidding client's test mode, which also turns
//                                the banner views' diagnostic lines on or off
// Lines go to standard output, each beginning "RNGoogleAdManager: ". No
// constants (an empty object).
//
// Threading: set up on the main thread; every method runs on the main queue.

#include "platform/foundation/value.h"
#include "platform/runtime/modules/method_export.h"
#include "platform/runtime/modules/script_module.h"

#include <string>
#include <vector>

namespace parvoxen {

class RNGoogleAdManager : public runtime::ScriptModule {
public:
    static constexpr const char* kFirstPartyIDKey = "setPublisherFirstPartyIDEnabled";

    static std::string moduleName() { return {}; }
    static bool requiresMainQueueSetup() { return true; }
    static std::vector<runtime::MethodExport> exportedMethods();
    runtime::MethodQueue methodQueue() const override { return runtime::MethodQueue::Main; }

    void initialize(const foundation::Dictionary& options);
    void apsInit(const std::string& appKey);
    void apsUseGeoLocation(bool isLocationEnabled);
    void apsEnableLogging(bool isLogging);
    void apsEnableTesting(bool isTesting);
};

} // namespace parvoxen
