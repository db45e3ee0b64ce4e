#pragma once
// The host program run for an end-to-end test: the test writes control lines to
// its standard input, reads its standard output line by line, and reads its
// standard error and device log once it has exited.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class HostProcess {
public:
    // Starts the host with `arguments` (after the program name), standard input a
    // pipe the test writes, standard error into `errorFile`.
    HostProcess(const std::vector<std::string>& arguments, const std::filesystem::path& errorFile);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    void writeLine(std::string_view line);
    void closeInput();
    // The next line of standard output; none at its end. A 60 s silence fails the
    // test: it only guards against a hang.
    std::optional<std::string> readLine();
    // Reads standard output through the first line equal to `line`; false when
    // the output ended first. Every line read is kept in output().
    bool waitForLine(std::string_view line);
    // Closes standard input, reads the rest of the output and answers the exit
    // status (-1 when the host did not exit by itself).
    int finish();
    // Keeps standard input open and answers the exit status once the host ended
    // by itself.
    int waitForExit();
    // Kills the host with SIGKILL, as a crash would end it, and reaps it. What it
    // wrote before stays readable through readLine(); write nothing more.
    void kill();

    const std::vector<std::string>& output() const { return output_; }
    std::string standardError() const;

private:
    std::filesystem::path errorFile_;
    pid_t pid_ = -1;
    int input_ = -1;
    int outputFd_ = -1;
    bool exited_ = false;
    std::string buffer_;
    std::vector<std::string> output_;
};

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
std::unique_ptr<HostProcess> launchHost(const HostLaunch& launch);

} // namespace e2e
