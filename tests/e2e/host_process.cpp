#include "tests/e2e/host_process.h"

#include "tests/platform/foundation/file_contents.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace e2e {

HostProcess::HostProcess(const std::vector<std::string>& arguments, const std::filesystem::path& errorFile)
    : errorFile_(errorFile)
{
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> all{PV_HOST_EXECUTABLE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    outputFd_ = output[0];
    if (spawned != 0)
        throw std::runtime_error("cannot start " + all[0]);
}

HostProcess::~HostProcess()
{
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeInput();
    ::close(outputFd_);
}

void HostProcess::writeLine(std::string_view line)
{
    std::string text(line);
    text += '\n';
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t count = ::write(input_, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ADD_FAILURE() << "cannot write to the host: " << text;
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

void HostProcess::closeInput()
{
    if (input_ >= 0)
        ::close(std::exchange(input_, -1));
}

std::optional<std::string> HostProcess::readLine()
{
    for (;;) {
        if (std::size_t end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            output_.push_back(line);
            return line;
        }
        pollfd readable{outputFd_, POLLIN, 0};
        int ready = ::poll(&readable, 1, 60'000);
        if (ready == 0) {
            ADD_FAILURE() << "the host wrote nothing for 60 s";
            return std::nullopt;
        }
        char chunk[4096];
        ssize_t count = ready < 0 ? -1 : ::read(outputFd_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (buffer_.empty())
                return std::nullopt;
            output_.push_back(std::exchange(buffer_, {}));
            return output_.back();
        }
        buffer_.append(chunk, static_cast<std::size_t>(count));
    }
}

bool HostProcess::waitForLine(std::string_view line)
{
    while (std::optional<std::string> next = readLine()) {
        if (*next == line)
            return true;
    }
    return false;
}

int HostProcess::finish()
{
    closeInput();
    return waitForExit();
}

int HostProcess::waitForExit()
{
    while (readLine()) {
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_)
        return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void HostProcess::kill()
{
    if (exited_)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    exited_ = true;
}

std::string HostProcess::standardError() const
{
    return testing_support::fileContents(errorFile_);
}

std::unique_ptr<HostProcess> launchHost(const HostLaunch& launch)
{
    std::vector<std::string> arguments{"--app",        launch.app.string(),
                                       "--data",       launch.data.string(),
                                       "--device-log", launch.deviceLog.string(),
                                       "--control",    "-"};
    arguments.insert(arguments.end(), launch.extra.begin(), launch.extra.end());
    return std::make_unique<HostProcess>(arguments, launch.standardError);
}

} // namespace e2e
