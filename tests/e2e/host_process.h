#pragma once
// The host program run for an end-to-end test, as a child process: the test
// writes control lines to its standard input, reads its standard output line by
// line, and reads its standard error and device log once it has exited.

#include "tests/support/child_process.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// The files of a test's standard launch: the host runs the bundle in `app` on
// the data directory `data`, writes its device log to `deviceLog` and its
// standard error to `standardError`, and reads control lines from the test.
// `extra` arguments follow the standard ones.
struct HostLaunch {
    std::filesystem::path app;
    std::filesystem::path data;
    std::filesystem::path deviceLog;
    std::filesystem::path standardError;
    std::vector<std::string> extra = {};
};
std::unique_ptr<testing_support::ChildProcess> launchHost(const HostLaunch& launch);

} // namespace e2e
