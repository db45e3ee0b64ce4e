#pragma once
// The advertising identifier: the device profile's "advertisingIdentifier".
// Every read shows in the device log as
// {"event":"advertisingIdentifier.read","identifier":UUID}, so a test can tell
// whether the app asked for it.
//
// Threading: any thread; the manager keeps no state.

#include "platform/foundation/uuid.h"

namespace adsupport {

class ASIdentifierManager {
public:
    static ASIdentifierManager& sharedManager();

    foundation::UUID advertisingIdentifier() const;

private:
    ASIdentifierManager() = default;
};

} // namespace adsupport
