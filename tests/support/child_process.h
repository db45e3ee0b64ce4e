#pragma once
// A program run as a child process for a test: its standard output is read line
// by line and kept, its standard error goes to a file, and its standard input is
// either empty or a pipe the test writes.
//
// Threading: one thread owns the object.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
    enum class Input {
        // Standard input reads its end at once.
        Empty,
        // A pipe the test writes with writeLine() and ends with closeInput().
        Pipe,
    };

    // Starts arguments[0] with `arguments`, standard error into `standardErrorFile`,
    // and this process's environment with `environment` set over it.
    ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& standardErrorFile,
                 Input input, const std::map<std::string, std::string>& environment = {});
    // A child still running is killed and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void writeLine(std::string_view line);
    void closeInput();
    // The next line of standard output, also kept in output(); none at its end.
    // A 60 s silence fails the test: it only guards against a hang.
    std::optional<std::string> readLine();
    // Reads standard output through the first line equal to `line`; false when
    // the output ended first.
    bool waitForLine(std::string_view line);

    void signal(int number);
    // Closes standard input, reads the rest of the output and answers the exit
    // status (-1 when the child did not exit by itself).
    int finish();
    // The same with standard input left open: the child ends by itself.
    int waitForExit();
    // Kills the child with SIGKILL, as a crash would end it, and reaps it. What
    // it wrote before stays readable through readLine(); write nothing more.
    void kill();

    // Every line read so far.
    const std::vector<std::string>& output() const { return output_; }
    std::string standardError() const;

private:
    std::filesystem::path standardErrorFile_;
    pid_t pid_ = -1;
    int input_ = -1;
    int outputFd_ = -1;
    bool exited_ = false;
    std::string buffer_;
    std::vector<std::string> output_;
};

} // namespace testing_support
