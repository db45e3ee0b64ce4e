/*
 * Runs a program as a child process with posix_spawn: standard output goes to a pipe this object
 * reads, standard error to a file, and standard input to /dev/null or to a pipe the test writes.
 * readLine() splits the bytes read into lines and keeps each in output_. waitForExit() and
 * finish() read the output to its end before reaping the child with waitpid, while kill() sends
 * SIGKILL and reaps at once. exited_ records that the child was reaped, so later calls neither
 * wait for it again nor signal its pid. The destructor kills a child still running, then closes
 * the parent's descriptors.
 */
#include "tests/support/child_process.h"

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

// The current process's environment, copied by environmentWith() into the child's.
extern char** environ;

namespace testing_support {
namespace {

// argv or envp for posix_spawn: pointers into `texts`, then null.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    // The pointers point into the strings of `texts`, so the caller keeps those strings alive and
    // unchanged until posix_spawn returns.
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Drops every inherited variable whose name, the text before the first '=', is overridden, then
// appends the overrides; an inherited LANG=C with the override LANG=en leaves LANG=en alone.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        if (!overrides.contains(variable.substr(0, variable.find('='))))
            variables.push_back(std::move(variable));
    }
    for (const auto& [name, value] : overrides)
        variables.push_back(name + "=" + value);
    return variables;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& standardErrorFile,
                           Input input, const std::map<std::string, std::string>& environment)
    : standardErrorFile_(standardErrorFile)
{
    // The pipes are close-on-exec so the child keeps no stray copies of them; the dup2 file
    // actions give it plain copies as standard input and output.
    int output[2];
    int inputPipe[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0 || (input == Input::Pipe && ::pipe2(inputPipe, O_CLOEXEC) != 0))
        throw std::runtime_error("cannot make a pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input == Input::Pipe)
        posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // Standard error is truncated on each start, so standardError() shows only this child's run.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, standardErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> variables = environmentWith(environment);
    std::vector<char*> argv = pointers(argumentTexts);
    std::vector<char*> envp = pointers(variables);
    // posix_spawn does not search PATH, so arguments[0] must be a path to the program.
    int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    outputFd_ = output[0];
    if (input == Input::Pipe) {
        ::close(inputPipe[0]);
        input_ = inputPipe[1];
    }
    // The constructor is throwing, so the destructor will not run: the parent's descriptors are
    // closed here instead.
    if (spawned != 0) {
        closeInput();
        ::close(outputFd_);
        throw std::runtime_error("cannot start " + arguments.at(0));
    }
}

ChildProcess::~ChildProcess()
{
    kill();
    closeInput();
    ::close(outputFd_);
}

// Appends the newline, keeps writing after partial writes and retries after EINTR; any other
// failure records a non-fatal test failure and drops the rest of the line.
void ChildProcess::writeLine(std::string_view line)
{
    std::string text(line);
    text += '\n';
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t count = ::write(input_, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ADD_FAILURE() << "cannot write to the child process: " << text;
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

void ChildProcess::closeInput()
{
    if (input_ >= 0)
        ::close(std::exchange(input_, -1));
}

// Answers a complete line already buffered before reading more; otherwise waits up to 60 s for
// data and appends what arrives. At end of output an unterminated tail is answered once as a last
// line, and later calls answer nothing.
std::optional<std::string> ChildProcess::readLine()
{
    for (;;) {
        if (std::size_t end = buffer_.find('\n'); end != std::string::npos) {
            output_.push_back(buffer_.substr(0, end));
            buffer_.erase(0, end + 1);
            return output_.back();
        }
        pollfd readable{outputFd_, POLLIN, 0};
        int ready = ::poll(&readable, 1, 60'000);
        if (ready == 0) {
            ADD_FAILURE() << "the child process wrote nothing for 60 s";
            return std::nullopt;
        }
        char chunk[4096];
        // When poll fails, count is -1 and poll's errno decides: EINTR retries, anything else ends
        // the output.
        ssize_t count = ready < 0 ? -1 : ::read(outputFd_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (buffer_.empty())
                return std::nullopt;
            // A tail without a newline, such as "done", becomes the last line and empties the
            // buffer.
            output_.push_back(std::exchange(buffer_, {}));
            return output_.back();
        }
        buffer_.append(chunk, static_cast<std::size_t>(count));
    }
}

// Lines read before the match are not answered but stay in output().
bool ChildProcess::waitForLine(std::string_view line)
{
    while (std::optional<std::string> next = readLine()) {
        if (*next == line)
            return true;
    }
    return false;
}

void ChildProcess::signal(int number)
{
    // Once the child is reaped its pid may belong to another process, so nothing is sent.
    if (!exited_)
        ::kill(pid_, number);
}

int ChildProcess::finish()
{
    closeInput();
    return waitForExit();
}

int ChildProcess::waitForExit()
{
    // The output is read to its end first, so a child blocked writing into a full pipe can go on
    // and exit.
    while (readLine()) {
    }
    int status = 0;
    // Answers -1 when the child was already reaped or waitpid fails, and also, below, when a
    // signal ended it.
    if (exited_ || ::waitpid(pid_, &status, 0) != pid_)
        return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::kill()
{
    // Does nothing if the child was already reaped or never started, so calling it again, as the
    // destructor does, is harmless.
    if (exited_ || pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    exited_ = true;
}

std::string ChildProcess::standardError() const
{
    return fileContents(standardErrorFile_);
}

} // namespace testing_support
