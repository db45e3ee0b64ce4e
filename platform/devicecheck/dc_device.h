#pragma once
// DeviceCheck: tokens that let the app's server tell this device from others.
//
// Whether the device makes them is the profile's "deviceCheckSupported". A
// token request completes on a pool thread, never inside the call, with what
// the profile gives: the bytes of "deviceCheckToken" (Base64; empty text is an
// empty token) and, when "deviceCheckError" is not empty, an error with that
// description (kUnknownSystemFailure). With an error and empty token text no
// token arrives; with an error and token bytes both arrive. On a device without
// support the request ends with a kFeatureUnsupported error and no token. Each
// request shows in the device log as {"event":"deviceCheck.generateToken",
// "token":BASE64|null,"error":DESCRIPTION|null}, before its completion runs.
//
// Threading: any thread; the device keeps no state.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace devicecheck {

inline constexpr const char* kDeviceCheckErrorDomain = "DCErrorDomain";
enum DeviceCheckErrorCode : std::int64_t {
    kUnknownSystemFailure = 0,
    kFeatureUnsupported = 1,
};

class DCDevice {
public:
    using TokenCompletion =
        std::function<void(std::optional<foundation::Bytes> token, std::optional<foundation::Error> error)>;

    static DCDevice& currentDevice();

    bool isSupported() const;
    // An empty completion is allowed: the request still shows in the log.
    void generateTokenWithCompletionHandler(TokenCompletion completion) const;

private:
    DCDevice() = default;
};

} // namespace devicecheck
