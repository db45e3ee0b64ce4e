#pragma once
// The account sign-in client. The application offers it every URL it receives;
// it takes the ones that come back from a sign-in flow, recognised by their
// scheme: one of the device profile's "signInURLSchemes", compared without
// regard to case, as URL schemes are.
//
// Each offer is recorded in the device log as
// {"event":"signIn.handleURL","url":URL,"handled":BOOL}.
//
// Threading: called on the main thread; it keeps no state, so any thread is safe.

#include "platform/foundation/url.h"

namespace services {

class SignInClient {
public:
    static SignInClient& sharedInstance();

    // Whether the URL belongs to the sign-in flow and was taken.
    bool handleURL(const foundation::URL& url);

private:
    SignInClient() = default;
};

} // namespace services
