/*
 * Spawns the program with posix_spawn, wiring its standard streams through spawn file actions and
 * passing on the parent's environment with the given variables taking precedence. Output lines
 * come from an internal buffer that readLine refills from the pipe, and readThrough and finish are
 * built on readLine. finish must run for the child to be reaped normally; a ChildProcess destroyed
 * before then kills its child with SIGKILL and reaps it.
 */
#pragma once
// A program run as a child process for a test: its standard output is read line
// by line, its standard error goes to a file, and its standard input is either
// empty or a pipe the test holds open.

#include "tests/platform/foundation/file_contents.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace uikit::tests {

class ChildProcess {
public:
    // Empty gives the child /dev/null as standard input, so it sees end-of-file at once; HeldOpen
    // gives it a pipe whose write end stays here until closeInput or destruction.
    enum class Input { Empty, HeldOpen };

    ChildProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& standardErrorFile, Input input)
        : standardErrorFile_(standardErrorFile)
    {
        int output[2];
        int inputPipe[2] = {-1, -1};
        // O_CLOEXEC keeps the parent's pipe ends out of the child; the copies made by dup2 onto
        // the standard descriptors do not keep that flag, so only they survive the exec.
        if (::pipe2(output, O_CLOEXEC) != 0 || (input == Input::HeldOpen && ::pipe2(inputPipe, O_CLOEXEC) != 0))
            throw std::runtime_error("cannot make a pipe");

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input == Input::HeldOpen)
            posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, standardErrorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);

        std::vector<std::string> variables;
        // Inherited variables whose names are given in `environment` are dropped and the given
        // values appended, so PATH is kept as it is while a given PV_TEST_PRINCIPAL replaces any
        // inherited one.
        for (char** entry = environ; *entry; ++entry) {
            std::string variable = *entry;
            if (!environment.contains(variable.substr(0, variable.find('='))))
                variables.push_back(variable);
        }
        for (const auto& [name, value] : environment)
            variables.push_back(name + "=" + value);

        std::vector<char*> argv = pointers(arguments);
        std::vector<char*> envp = pointers(variables);
        // The pointers refer into `arguments` and `variables`, which outlive this call; argv[0] is
        // the path itself, since posix_spawn does no PATH search.
        int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        output_ = output[0];
        if (input == Input::HeldOpen) {
            ::close(inputPipe[0]);
            input_ = inputPipe[1];
        }
        if (spawned != 0)
            throw std::runtime_error("cannot start " + arguments[0]);
    }

    ~ChildProcess()
    {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        closeInput();
        ::close(output_);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output; none at its end. The timeout only guards
    // against a hang.
    std::optional<std::string> readLine()
    {
        for (;;) {
            // Buffered lines are handed out before reading more. After a final chunk "a\nb" and
            // end-of-file, the calls give "a", then "b" without a newline, then nothing.
            if (std::size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd readable{output_, POLLIN, 0};
            int ready = ::poll(&readable, 1, 30'000);
            if (ready == 0) {
                ADD_FAILURE() << "the child process wrote nothing for 30 s";
                return std::nullopt;
            }
            char chunk[4096];
            ssize_t count = ready < 0 ? -1 : ::read(output_, chunk, sizeof chunk);
            // A read interrupted by a signal is retried instead of being taken for the end.
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                if (buffer_.empty())
                    return std::nullopt;
                return std::exchange(buffer_, {});
            }
            buffer_.append(chunk, static_cast<std::size_t>(count));
        }
    }

    // Reads standard output up to and including `line`; answers whether it came.
    bool readThrough(const std::string& line, std::vector<std::string>& lines)
    {
        // Lines before the target are kept in `lines` too; false means the output ended without
        // it.
        while (std::optional<std::string> next = readLine()) {
            lines.push_back(*next);
            if (*next == line)
                return true;
        }
        return false;
    }

    void signal(int number) { ::kill(pid_, number); }

    void closeInput()
    {
        if (input_ >= 0)
            ::close(std::exchange(input_, -1));
    }

    // Reads the rest of standard output into `lines`, then answers the exit status
    // (-1 when the child did not exit normally).
    int finish(std::vector<std::string>& lines)
    {
        // Output is read to its end before waiting, so a child blocked on a full pipe cannot stall
        // waitpid.
        while (std::optional<std::string> line = readLine())
            lines.push_back(*line);
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_)
            return -1;
        // From here on the destructor leaves the child alone.
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string standardError() const { return testing_support::fileContents(standardErrorFile_); }

private:
    static std::vector<char*> pointers(const std::vector<std::string>& texts)
    {
        std::vector<char*> result;
        for (const std::string& text : texts)
            result.push_back(const_cast<char*>(text.c_str()));
        result.push_back(nullptr);
        return result;
    }

    std::filesystem::path standardErrorFile_;
    // Stays -1 until spawning succeeds, which the destructor checks before killing.
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
    bool waited_ = false;
    std::string buffer_;
};

} // namespace uikit::tests
