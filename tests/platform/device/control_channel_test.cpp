/*
 * Tests ControlChannel, which reads command lines from a file, a named pipe or standard input and
 * runs each registered handler on the main thread, in order. When the input ends it calls the end
 * callback once. Comment lines and blank lines are skipped, while bad lines are reported on
 * standard error with their number and source, with control bytes escaped, and then skipped. The
 * built-in commands wait and terminate delay later lines or drop them, and stop() cancels a
 * running channel without ending it. The fixture collects "mark" arguments and the end marker into
 * events, each paired with the time it ran, and the main queue is served until END shows up.
 */
#include "platform/device/control_channel.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/support/device_log_reader.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace device {
namespace {

using testing_support::drainMainQueue;
using testing_support::serveMainUntil;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// Registers "mark", which records its arguments joined by single spaces; start() records "END"
// when the channel finishes.
class ControlChannelTest : public ::testing::Test {
protected:
    ControlChannelTest()
    {
        channel.registerCommand("mark", [this](const std::vector<std::string>& args) -> foundation::Status {
            EXPECT_TRUE(dispatch::isMainThread());
            std::string entry;
            for (const std::string& word : args)
                entry += (entry.empty() ? "" : " ") + word;
            events.push_back(entry);
            times.push_back(Clock::now());
            return foundation::Done{};
        });
    }

    // Each call writes a new numbered file (commands-1, commands-2, ...), in binary so that "\r\n"
    // reaches the channel as written.
    std::string write(const std::string& contents)
    {
        const std::filesystem::path file = directory.path() / ("commands-" + std::to_string(++files));
        std::ofstream(file, std::ios::binary) << contents;
        return file.string();
    }

    // The end callback must run on the main thread; a failed start fails the test, though the
    // ASSERT returns only from this helper.
    void start(const std::string& source)
    {
        foundation::Status started = channel.start(source, [this] {
            EXPECT_TRUE(dispatch::isMainThread());
            events.push_back("END");
            times.push_back(Clock::now());
        });
        ASSERT_TRUE(started) << started.error().localizedDescription();
    }

    // True once the end callback has run.
    bool ended() const { return !events.empty() && events.back() == "END"; }

    testing_support::TemporaryDirectory directory;
    int files = 0;
    // Main thread only: written by handlers and onEnd.
    std::vector<std::string> events;
    // Parallel to events: times[i] is when events[i] was recorded.
    std::vector<Clock::time_point> times;
    // Last, so that it stops before the members its handlers touch go.
    ControlChannel channel;
};

// Lines that are blank, whitespace-only, or comments (even indented ones) are skipped, and CRLF
// and LF endings alternate.
TEST_F(ControlChannelTest, RunsEveryCommandInOrderThenEnds)
{
    // More lines than the reader may hold back, so it has to wait for the main queue.
    std::string contents = "\n# a comment\n   # an indented one\n\t\n";
    constexpr int kLines = 10000;
    for (int line = 0; line < kLines; ++line)
        contents += "mark " + std::to_string(line) + (line % 2 ? "\r\n" : "\n");
    // A final line without a newline must still run.
    contents += "mark last line without newline";
    start(write(contents));

    ASSERT_TRUE(serveMainUntil([&] { return ended(); }));
    // 10000 marks, then the last line, then END: 10002 entries.
    ASSERT_EQ(events.size(), kLines + 2u);
    for (int line = 0; line < kLines; ++line)
        ASSERT_EQ(events[line], std::to_string(line));
    EXPECT_EQ(events[kLines], "last line without newline");
}

TEST_F(ControlChannelTest, HandlersGetWordsAndTheRawRest)
{
    std::vector<ControlCommand> commands;
    channel.registerCommand("push", [&](const ControlCommand& command) -> foundation::Status {
        commands.push_back(command);
        return foundation::Done{};
    });
    start(write("\n  push   A1 \t{\"a\": 1,  \"b\": [1, 2]}  \r\npush\n"));

    ASSERT_TRUE(serveMainUntil([&] { return ended(); }));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].name, "push");
    EXPECT_EQ(commands[0].line, 2u);
    // Words split on spaces and tabs alike, so the JSON is cut into pieces, while rest keeps the
    // original spacing.
    EXPECT_THAT(commands[0].words, ElementsAre("A1", "{\"a\":", "1,", "\"b\":", "[1,", "2]}"));
    EXPECT_EQ(commands[0].rest, "A1 \t{\"a\": 1,  \"b\": [1, 2]}");
    // restAfter(1) drops the first word and the whitespace after it; past the last of the 6 words
    // it gives "".
    EXPECT_EQ(commands[0].restAfter(1), "{\"a\": 1,  \"b\": [1, 2]}");
    EXPECT_EQ(commands[0].restAfter(6), "");
    EXPECT_EQ(commands[1].line, 3u);
    EXPECT_TRUE(commands[1].words.empty());
    EXPECT_EQ(commands[1].rest, "");
}

TEST_F(ControlChannelTest, BadLinesAreReportedWithTheirNumberAndSkipped)
{
    channel.registerCommand("fail", [](const std::vector<std::string>&) -> foundation::Status {
        return foundation::Error::withDescription("Test", 1, "it went wrong");
    });
    channel.registerCommand("throw", [](const std::vector<std::string>&) -> foundation::Status {
        throw std::runtime_error("thrown from a handler");
    });
    // wait accepts exactly one whole number from 0 to 2147483647, and terminate accepts no
    // arguments. A handler's error or thrown exception is reported rather than stopping the
    // channel. The 1 MiB of x plus "mark " is longer than the 1048576-byte limit.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"frobnicate now", "unknown command \"frobnicate\""},
        {"wait", ": wait: usage: wait MS, a whole number of milliseconds from 0 to 2147483647; skipped"},
        {"wait -5", ": wait: usage: wait MS,"},
        {"wait 1.5", ": wait: usage: wait MS,"},
        {"wait 2147483648", ": wait: usage: wait MS,"},
        {"wait 5 6", ": wait: usage: wait MS,"},
        {"terminate now", ": terminate: usage: terminate; skipped"},
        {"fail", ": fail: it went wrong; skipped"},
        {"throw", ": throw: thrown from a handler; skipped"},
        {"mark " + std::string(1 << 20, 'x'), "longer than 1048576 bytes"},
    };
    std::string contents;
    for (const auto& [line, message] : bad)
        contents += line + "\n";
    // Runs after ten bad lines, so none of them stopped the channel.
    contents += "mark survived\n";
    const std::string file = write(contents);

    ::testing::internal::CaptureStderr();
    start(file);
    const bool finished = serveMainUntil([&] { return ended(); });
    const std::string errors = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(finished);
    EXPECT_THAT(events, ElementsAre("survived", "END"));
    for (std::size_t index = 0; index < bad.size(); ++index) {
        // Every report starts "control line N of FILE: ", numbered from 1 in the file's order.
        const std::string prefix = "control line " + std::to_string(index + 1) + " of " + file + ": ";
        const std::size_t at = errors.find(prefix);
        ASSERT_NE(at, std::string::npos) << prefix << "\nin:\n" << errors.substr(0, 4000);
        // One report, cut at its newline, so that each check reads only its own line.
        const std::string reported = errors.substr(at, errors.find('\n', at) - at);
        EXPECT_THAT(reported, HasSubstr(bad[index].second));
        EXPECT_THAT(reported, HasSubstr("skipped"));
    }
    // The list of known commands puts the built-ins first, then fail, mark and throw, which is not
    // the order they were registered in, since mark came first.
    EXPECT_THAT(errors, HasSubstr("(known: terminate, wait, fail, mark, throw)"));
}

TEST_F(ControlChannelTest, BadLinesAreEchoedEscapedOnOneLineEach)
{
    channel.registerCommand("echo", [](const ControlCommand& command) -> foundation::Status {
        return foundation::Error::withDescription("Test", 1, "refused \"" + command.rest + "\"");
    });
    // The file's name takes part in every report, so it may not break lines either.
    const std::filesystem::path file = directory.path() / "commands\nforged";
    std::ofstream(file, std::ios::binary) << "frob\x1B]0;title\x07\xFF\n"
                                             "echo caf\xC3\xA9\rcontrol line 9: all fine\n"
                                             "echo a\\b\x1B[2J\xC2\x9B\n";

    ::testing::internal::CaptureStderr();
    start(file.string());
    const bool finished = serveMainUntil([&] { return ended(); });
    const std::string errors = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(finished);
    const std::string source = " of " + directory.path().string() + "/commands\\nforged: ";
    EXPECT_THAT(errors, HasSubstr("control line 1" + source + "unknown command \"frob\\x1B]0;title\\x07\\xFF\""));
    // Valid UTF-8 such as é is kept, and the "\r" is shown as \r, so the forged text stays inside
    // report 2.
    EXPECT_THAT(errors, HasSubstr("control line 2" + source +
                                  "echo: refused \"caf\xC3\xA9\\rcontrol line 9: all fine\"; skipped\n"));
    // A backslash is doubled so it cannot be mistaken for an escape, and the two-byte C1 control
    // is escaped byte by byte.
    EXPECT_THAT(errors, HasSubstr("control line 3" + source + "echo: refused \"a\\\\b\\x1B[2J\\xC2\\x9B\"; skipped\n"));
    // Exactly three newlines, one ending each report.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3) << errors;
    EXPECT_TRUE(std::none_of(errors.begin(), errors.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }))
        << "a control byte reached standard error";
}

TEST_F(ControlChannelTest, WaitDelaysLaterCommandsAndTheEnd)
{
    // The trailing wait also delays the end callback.
    start(write("mark a\nwait 100\nmark b\nwait 50\n"));

    ASSERT_TRUE(serveMainUntil([&] { return ended(); }));
    ASSERT_THAT(events, ElementsAre("a", "b", "END"));
    // "b" comes at least 100 ms after "a", and END at least 50 ms after "b".
    EXPECT_GE(times[1] - times[0], std::chrono::milliseconds(100));
    EXPECT_GE(times[2] - times[1], std::chrono::milliseconds(50));
}

TEST_F(ControlChannelTest, WaitLeavesTheMainThreadFree)
{
    // The wait lasts 600000 ms (ten minutes), far longer than the test runs.
    start(write("mark a\nwait 600000\nmark b\n"));
    ASSERT_TRUE(serveMainUntil([&] { return !events.empty(); }));

    // Other main-queue work runs while the channel waits.
    drainMainQueue();
    // Both drains return while the channel waits, so waiting does not hold the main queue, and "b"
    // has not run.
    drainMainQueue();
    EXPECT_THAT(events, ElementsAre("a"));
    // Stopping cancels the pending wait, so "b" never runs.
    channel.stop();
}

TEST_F(ControlChannelTest, TerminateEndsAfterEarlierCommandsAndDropsTheRest)
{
    const std::filesystem::path logFile = directory.path() / "device.log";
    foundation::Result<DeviceLog> log = DeviceLog::open(logFile);
    ASSERT_TRUE(log);
    // Makes this device current so that the channel's control log lands in logFile.
    ScopedDevice device(Device(Profile(), directory.path(), directory.path(), std::move(log.value())));

    // The comment line is skipped, the padded terminate still counts, and everything after it is
    // dropped, including the second terminate.
    start(write("mark a\n  # note\n  terminate  \nmark b\nterminate\n"));
    ASSERT_TRUE(serveMainUntil([&] { return ended(); }));
    // Runs any work still queued, to show that nothing after terminate slipped in.
    drainMainQueue();
    EXPECT_THAT(events, ElementsAre("a", "END"));

    EXPECT_THAT(testing_support::readDeviceLog(logFile),
                ElementsAre(foundation::Dictionary{{"event", "control"}, {"line", 1}, {"command", "mark a"}},
                            foundation::Dictionary{{"event", "control"}, {"line", 3}, {"command", "terminate"}}));
}

TEST_F(ControlChannelTest, StopReturnsWhileStandardInputWaitsAndTheChannelStartsAgain)
{
    int pipeFds[2];
    // Puts a pipe's read end in place of standard input, keeping a duplicate of the real one to
    // restore later.
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(::dup2(pipeFds[0], STDIN_FILENO), STDIN_FILENO);
    ::close(pipeFds[0]);

    // "-" selects standard input as the source.
    start("-");
    ASSERT_EQ(::write(pipeFds[1], "mark a\n", 7), 7);
    // The result is checked only after standard input is restored, so that a failure cannot leave
    // the pipe in its place.
    const bool ran = serveMainUntil([&] { return !events.empty(); });
    // The writer is still open: the reader is waiting for more input.
    channel.stop();

    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    ::close(pipeFds[1]);
    ASSERT_TRUE(ran);
    drainMainQueue();
    // A stopped channel does not call its end callback.
    EXPECT_THAT(events, ElementsAre("a")) << "a stopped channel does not end";

    // After stop() the same channel can be started again.
    start(write("mark again\n"));
    ASSERT_TRUE(serveMainUntil([&] { return ended(); }));
    EXPECT_THAT(events, ElementsAre("a", "again", "END"));
}

TEST_F(ControlChannelTest, ANamedPipeIsReadOnceItsWriterComes)
{
    const std::filesystem::path fifo = directory.path() / "control.fifo";
    // Read and write for the owner only.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening must not wait for a writer.
    start(fifo.string());

    // Closing this writer after the line gives end of input, which triggers END.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "mark from the pipe\n", 19), 19);
    ::close(writer);
    ASSERT_TRUE(serveMainUntil([&] { return ended(); }));
    EXPECT_THAT(events, ElementsAre("from the pipe", "END"));
}

TEST_F(ControlChannelTest, MisuseAndUnopenableSources)
{
    // An unopenable file is an error that names it, and so is a directory.
    foundation::Status missing = channel.start((directory.path() / "missing.txt").string(), {});
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error().localizedDescription(), HasSubstr("missing.txt"));

    foundation::Status folder = channel.start(directory.path().string(), {});
    ASSERT_FALSE(folder);
    EXPECT_THAT(folder.error().localizedDescription(), HasSubstr("is a directory"));

    // Without a source, start succeeds and does nothing.
    EXPECT_TRUE(channel.start(std::nullopt, {})) << "no source is no error";

    auto nothing = [](const std::vector<std::string>&) -> foundation::Status { return foundation::Done{}; };
    // Built-in names, a name already registered, names with spaces, the empty name and an empty
    // handler all throw.
    EXPECT_THROW(channel.registerCommand("wait", nothing), std::logic_error);
    EXPECT_THROW(channel.registerCommand("terminate", nothing), std::logic_error);
    EXPECT_THROW(channel.registerCommand("mark", nothing), std::logic_error);
    EXPECT_THROW(channel.registerCommand("two words", nothing), std::logic_error);
    EXPECT_THROW(channel.registerCommand("", nothing), std::logic_error);
    EXPECT_THROW(channel.registerCommand("empty", ControlChannel::Handler()), std::logic_error);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The pipe's writer stays open, so this channel keeps running, and starting it a second time
    // throws.
    start("/dev/fd/" + std::to_string(pipeFds[0]));
    EXPECT_THROW(static_cast<void>(channel.start(write(""), {})), std::logic_error);
    channel.stop();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

} // namespace
} // namespace device
