#pragma once
// The application's life, as the phone's system runs it. The program entry
// calls UIApplicationMain and passes its result to exit().
//
//  1. Reads the host's command line (device/host_options.h). --help prints the
//     usage and answers 0; a bad option prints the error and the usage on
//     standard error and answers 2.
//  2. Makes and installs the device; a bad profile or an unusable directory or
//     log is a message on standard error and answers 2.
//  3. Creates the application (`principalClassName` from the class registry,
//     none: UIApplication) and the delegate (`delegateClassName`); an unknown
//     class answers 1.
//  4. Calls the delegate's didFinishLaunching with the launch options (none
//     without --launch-url, else {UIApplicationLaunchOptionsURLKey: URL text}),
//     then posts UIApplicationDidFinishLaunchingNotification with them. When
//     launched with a URL and the delegate answered true, hands the URL to the
//     delegate's openURL, as the phone does.
//  5. Becomes active (posting UIApplicationDidBecomeActiveNotification), starts
//     the control channel with the application's commands
//     (application_commands.h) and runs the main run loop. A control source
//     that cannot be opened is a message on standard error; the application
//     then ends as below and the answer is 2.
//  6. On "terminate", the end of the control input, SIGINT or SIGTERM: posts
//     UIApplicationWillTerminateNotification, stops the control channel and
//     the run loop, shuts the dispatch queues down and answers 0.
//
// Threading: call once, on the main thread, as the program's last act.

#include <optional>
#include <string>

namespace uikit {

int UIApplicationMain(int argc, char** argv, std::optional<std::string> principalClassName,
                      std::string delegateClassName);

} // namespace uikit
