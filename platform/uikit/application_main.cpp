/*
 * Runs the application's whole life on the main thread. It parses the host options, installs the
 * device, creates and installs the application and its delegate, finishes launching and becomes
 * active, then serves control commands until the run loop stops. Each setup failure prints to
 * standard error and returns an exit code before the loop starts. One terminate lambda, shared by
 * the control channel and the SIGINT/SIGTERM wait, does the shutdown work once.
 */
#include "platform/uikit/application_main.h"

#include "platform/device/control_channel.h"
#include "platform/device/host_options.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/application.h"
#include "platform/uikit/application_commands.h"
#include "platform/uikit/application_notifications.h"

#include <asio/signal_set.hpp>

#include <cassert>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <utility>

namespace uikit {
namespace {

// Exit codes: 2 for a bad command line, device or control source, and 1 for an application or
// delegate class that can't be created.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

std::string programName(int argc, char** argv)
{
    // Falls back to a fixed name when argv[0] is missing or empty; otherwise keeps only the last
    // path component, e.g. "/opt/bin/app" gives "app".
    if (argc > 0 && argv[0] && *argv[0])
        return std::filesystem::path(argv[0]).filename().string();
    return "parvoxen";
}

std::shared_ptr<UIApplication> makeApplication(const std::optional<std::string>& principalClassName)
{
    if (!principalClassName)
        return std::make_shared<UIApplication>();
    // A null result is reported by the caller as an unknown application class.
    return foundation::ClassRegistry::shared().createInstance<UIApplication>(*principalClassName);
}

} // namespace

int UIApplicationMain(int argc, char** argv, std::optional<std::string> principalClassName,
                      std::string delegateClassName)
{
    assert(dispatch::isMainThread());
    const std::string program = programName(argc, argv);
    auto fail = [&](int status, const std::string& message) {
        std::cerr << program << ": " << message << '\n';
        return status;
    };

    foundation::Result<device::HostOptions> parsed = device::parseHostOptions(argc, argv);
    if (!parsed) {
        std::cerr << program << ": " << parsed.error().localizedDescription() << "\n\n" << device::hostUsage();
        return kExitUsage;
    }
    const device::HostOptions& options = parsed.value();
    if (options.help) {
        std::cout << device::hostUsage();
        return kExitSuccess;
    }
    std::optional<foundation::Dictionary> launchOptions;
    std::optional<foundation::URL> launchURL;
    if (options.launchURL) {
        launchURL = foundation::URL::parse(*options.launchURL);
        if (!launchURL)
            return fail(kExitUsage, "--launch-url: \"" + *options.launchURL + "\" is not a URL");
        // Launch options exist only with a launch URL, so without one the delegate sees nullopt,
        // not an empty dictionary.
        launchOptions = foundation::Dictionary{{UIApplicationLaunchOptionsURLKey, launchURL->absoluteString()}};
    }
    foundation::Result<device::Device> madeDevice = device::makeDevice(options);
    if (!madeDevice)
        return fail(kExitUsage, madeDevice.error().localizedDescription());
    device::Device::install(std::move(madeDevice).value());

    std::shared_ptr<UIApplication> application = makeApplication(principalClassName);
    if (!application)
        return fail(kExitFailure, "no application class \"" + *principalClassName +
                                      "\": it must be registered and derive from UIApplication");
    // Fails when sharedApplication() already created a plain application earlier in the process.
    if (!UIApplication::install(application))
        return fail(kExitFailure, "the application was already created before UIApplicationMain");
    // After the application exists: the delegate's constructor may ask for it.
    auto delegate = foundation::ClassRegistry::shared().createInstance<UIApplicationDelegate>(delegateClassName);
    if (!delegate)
        return fail(kExitFailure, "no application delegate class \"" + delegateClassName +
                                      "\": it must be registered and derive from UIApplicationDelegate");
    application->setDelegate(delegate);

    device::ControlChannel& channel = device::ControlChannel::shared();
    asio::signal_set signals(dispatch::Queue::main().executor(), SIGINT, SIGTERM);
    bool terminated = false;
    // std::exchange makes a second call, such as SIGINT after the control input ended, return at
    // once, so WillTerminate is posted only once.
    auto terminate = [&] {
        if (std::exchange(terminated, true))
            return;
        application->post(UIApplicationWillTerminateNotification);
        channel.stop();
        signals.cancel();
        dispatch::MainRunLoop::stop();
    };
    signals.async_wait([&](const asio::error_code& error, int) {
        // The wait also completes, with an error, when terminate cancels the signal set; that
        // completion is ignored.
        if (!error)
            terminate();
    });

    // The notification follows the delegate's answer and carries an empty dictionary when there
    // were no launch options.
    bool proceed = delegate->didFinishLaunching(*application, launchOptions);
    foundation::NotificationCenter::defaultCenter().post(UIApplicationDidFinishLaunchingNotification, application.get(),
                                                         launchOptions.value_or(foundation::Dictionary{}));
    // The launch URL goes to the delegate only when it let launching proceed, and with no open
    // options.
    if (proceed && launchURL)
        deliverURL(*launchURL, {});
    // From the initial inactive state this posts only DidBecomeActive.
    application->setApplicationState(UIApplicationState::Active);

    for (ApplicationCommand& command : applicationCommands())
        channel.registerCommand(std::move(command.name), device::ControlChannel::Handler(std::move(command.run)));
    int status = kExitSuccess;
    // When the control source can't be opened, terminate still runs so WillTerminate is posted,
    // and the run loop is skipped with exit code 2.
    if (foundation::Status started = channel.start(options.control, terminate); !started) {
        std::cerr << program << ": " << started.error().localizedDescription() << '\n';
        status = kExitUsage;
        terminate();
    } else {
        dispatch::MainRunLoop::run();
    }
    dispatch::shutdown();
    return status;
}

} // namespace uikit
