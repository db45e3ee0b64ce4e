#include "tests/e2e/host_process.h"

namespace e2e {

std::unique_ptr<testing_support::ChildProcess> launchHost(const HostLaunch& launch)
{
    std::vector<std::string> arguments{PV_HOST_EXECUTABLE, "--app",        launch.app.string(),
                                       "--data",           launch.data.string(),
                                       "--device-log",     launch.deviceLog.string(),
                                       "--control",        "-"};
    arguments.insert(arguments.end(), launch.extra.begin(), launch.extra.end());
    return std::make_unique<testing_support::ChildProcess>(arguments, launch.standardError,
                                                           testing_support::ChildProcess::Input::Pipe);
}

} // namespace e2e
