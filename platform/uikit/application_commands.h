#pragma once
// The control commands through which the simulated system acts on the
// application, as the phone's system would:
//   url URL [SOURCE-APPLICATION]  another application opens URL in ours
//   user-activity URL             the user follows a universal link to URL
//   state active|inactive|background
//   screenshot                    the user takes a screenshot
// The delegate's answers show in the device log ("url" and "user-activity"
// with the URL and whether it was handled; "user-activity.restoration" when
// the delegate hands objects back to restore the activity).
//
// Threading: the commands act on the shared application, so they run on the
// main thread (the control channel runs every command on the main queue).

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

#include <functional>
#include <string>
#include <vector>

namespace uikit {

inline constexpr const char* kApplicationCommandErrorDomain = "ApplicationCommandErrorDomain";

struct ApplicationCommand {
    std::string name;
    std::function<foundation::Status(const std::vector<std::string>& arguments)> run;
};

std::vector<ApplicationCommand> applicationCommands();

// What "url" does once its arguments are read: hands the URL to the shared
// application's delegate and logs the answer. Launching with a URL does it too.
bool deliverURL(const foundation::URL& url, const foundation::Dictionary& options);

} // namespace uikit
