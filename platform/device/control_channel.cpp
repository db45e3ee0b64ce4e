/*
 * Runs text commands read line by line from a file, a named pipe or standard input. A reader
 * thread splits the input into numbered lines and queues them in a bounded deque. One main-queue
 * step at a time takes a line, parses it into a ControlCommand and runs the built-in "wait" or
 * "terminate", or a handler registered by name. The Session object is shared by the reader thread,
 * the queued steps and the channel. Its mutex guards the line queue and the finished flag.
 * finish() ends it from any thread by clearing the queue and writing to a wake-up pipe that the
 * reader polls.
 */
#include "platform/device/control_channel.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/escaped_text.h"
#include "platform/foundation/system_log.h"

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace device {
namespace {

// Newline is not a blank because the reader has already split lines on it; '\r' is a blank, so a
// line ending in CRLF trims cleanly.
constexpr std::string_view kBlanks = " \t\r\f\v";
// A line longer than this is reported and skipped rather than held in memory.
constexpr std::size_t kMaxLineBytes = 1 << 20;
// The reader waits while this many lines are waiting for the main queue, so an
// endless source cannot fill memory.
constexpr std::size_t kMaxPendingLines = 4096;
// A wait from 0 up to this many milliseconds is accepted; any value outside that range is reported
// as a usage failure.
constexpr std::int64_t kMaxWaitMilliseconds = 2147483647;

// An all-blank view gives an empty view. "  a b \r" gives "a b", with the inner blank kept.
std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A run of blanks counts as one separator, and leading or trailing blanks produce no empty words.
// The last word has no blank after it, so find_first_of returns npos, and min clamps that to the
// end of the text.
std::vector<std::string> splitOnBlanks(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t position = 0;
    while ((position = text.find_first_not_of(kBlanks, position)) != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of(kBlanks, position), text.size());
        words.emplace_back(text.substr(position, end - position));
        position = end;
    }
    return words;
}

// Every error from starting the channel uses code 1 in one domain; the description tells the
// errors apart.
foundation::Error controlError(std::string description)
{
    return foundation::Error::withDescription("ControlChannelErrorDomain", 1, std::move(description));
}

// Registration refuses these two names, so run() can treat them before it looks in the registry.
bool isBuiltIn(std::string_view name)
{
    return name == "wait" || name == "terminate";
}

} // namespace

// Skips `count` blank-separated words of `rest` and returns what follows, with inner spacing
// intact. For rest "3 click a  b" and count 2, the result is "a  b". If `rest` has no more than
// `count` words, the result is empty.
std::string_view ControlCommand::restAfter(std::size_t count) const
{
    std::string_view remaining = rest;
    for (std::size_t word = 0; word < count; ++word) {
        const std::size_t end = remaining.find_first_of(kBlanks);
        if (end == std::string_view::npos)
            return {};
        remaining = trimmed(remaining.substr(end));
    }
    return remaining;
}

// The channel and each of its sessions share the registry through a shared_ptr. The mutex is
// needed because registration and lookup can happen on different threads. std::less<> lets find
// take a string_view without building a string.
struct ControlChannel::Registry {
    std::mutex mutex;
    std::map<std::string, CommandHandler, std::less<>> handlers;

    // The handler is returned as a copy, so it runs after the lock is released and a handler that
    // registers another command does not deadlock.
    std::optional<CommandHandler> find(std::string_view name)
    {
        std::lock_guard lock(mutex);
        auto found = handlers.find(name);
        if (found == handlers.end())
            return std::nullopt;
        return found->second;
    }

    // The built-in names come first, then the registered names in the map's sorted order.
    std::string knownNames()
    {
        std::lock_guard lock(mutex);
        std::string names = "terminate, wait";
        for (const auto& entry : handlers)
            names += ", " + entry.first;
        return names;
    }
};

// One reading of one source, shared by the reader thread and the main-queue
// items that run its commands; `mutex` guards the members declared after it.
struct ControlChannel::Session : std::enable_shared_from_this<Session> {
    // One input line with its 1-based number. Exactly one of text, problem or endOfInput carries
    // the meaning.
    struct Line {
        std::size_t number = 0;
        std::string text;
        // Set when the reader already knows the line is bad.
        std::string problem;
        bool endOfInput = false;
    };
    // next runs the following line at once, wait runs it after the delay set by run(), and end
    // finishes the session.
    enum class Outcome { next, wait, end };

    Session(std::shared_ptr<Registry> registry, std::string sourceName, int fd, bool ownsFd, int wakeRead,
            int wakeWrite, std::function<void()> onEnd)
        : registry(std::move(registry))
        , sourceName(std::move(sourceName))
        , fd(fd)
        , ownsFd(ownsFd)
        , wakeRead(wakeRead)
        , wakeWrite(wakeWrite)
        , onEnd(std::move(onEnd))
    {
    }

    // Runs when the last of the channel, the reader lambda and the queued steps drops its
    // reference. Standard input is left open because ownsFd is false for it.
    ~Session()
    {
        if (ownsFd)
            ::close(fd);
        ::close(wakeRead);
        ::close(wakeWrite);
    }

    // Reader thread.
    void read();
    // Called by the reader thread only; it may block until the queue has room.
    void deliver(Line line);

    // Main queue.
    void step();
    Outcome run(const Line& line, std::chrono::milliseconds& wait);
    void report(std::size_t line, const std::string& message) const;
    // The one place that names the command in a report: handlers' errors do not.
    void reportFailure(const ControlCommand& command, const std::string& problem) const;

    // Any thread: no command runs after this. Answers false when it had already finished.
    bool finish();

    const std::shared_ptr<Registry> registry;
    const std::string sourceName;
    const int fd;
    const bool ownsFd;
    const int wakeRead;
    const int wakeWrite;
    // Called once, on the main queue, by the step that finishes the session.
    const std::function<void()> onEnd;

    // Guards pending, stepScheduled and finished, shared by the reader thread, main-queue steps
    // and finish().
    std::mutex mutex;
    // The reader waits on this while the queue is full. Each step notifies it when it takes a
    // line, and finish() wakes every waiter.
    std::condition_variable roomForLines;
    std::deque<Line> pending;
    // A step is posted or delayed; only one is ever in flight, which keeps the order.
    bool stepScheduled = false;
    // Once set, this is never cleared: deliver() drops lines, step() stops, and finish() answers
    // false.
    bool finished = false;
};

// Polls the source and the wake-up pipe with no timeout. When the wake-up pipe is readable, the
// reader returns at once without an end marker, because finish() has already run. End of input or
// an error is followed by an end marker, so the steps finish the session.
void ControlChannel::Session::read()
{
    std::string buffer;
    std::size_t lineNumber = 0;
    bool overlong = false;
    // Every completed line takes the next number, overlong ones included, so reported line numbers
    // match the source. A line that was overlong carries only a problem, and its text is dropped.
    auto completeLine = [&] {
        Line line{++lineNumber};
        if (overlong || buffer.size() > kMaxLineBytes)
            line.problem = "longer than " + std::to_string(kMaxLineBytes) + " bytes";
        else
            line.text = std::move(buffer);
        buffer.clear();
        overlong = false;
        deliver(std::move(line));
    };

    // Reads up to 4096 bytes at a time; a line may span any number of chunks.
    char chunk[4096];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            foundation::systemLog("control: cannot wait for " + sourceName + ": " + std::strerror(errno));
            break;
        }
        // The wake-up pipe is checked before the source, so a finished session stops reading even
        // while input is still arriving.
        if (fds[1].revents != 0)
            return;
        // Any event on the source, a hang-up or an error included, leads to a read, which then
        // reports end of input or the failure.
        if (fds[0].revents == 0)
            continue;
        // The descriptor may be non-blocking, so EAGAIN below only means there is nothing to read
        // yet.
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            foundation::systemLog("control: cannot read " + sourceName + ": " + std::strerror(errno));
            break;
        }
        // A final line without a newline is still delivered; an empty tail adds no blank line.
        if (count == 0) {
            if (!buffer.empty() || overlong)
                completeLine();
            break;
        }
        std::string_view data(chunk, static_cast<std::size_t>(count));
        // While a line is overlong, its bytes up to the newline are discarded, but the newline
        // still completes it, so the line gets a number and a report.
        for (std::size_t newline; (newline = data.find('\n')) != std::string_view::npos;) {
            if (!overlong)
                buffer.append(data.substr(0, newline));
            completeLine();
            data.remove_prefix(newline + 1);
        }
        // After the newlines in a chunk are handled, its leftover bytes start the next line,
        // unless that line is already overlong.
        if (!overlong)
            buffer.append(data);
        // Clearing the buffer caps memory at about kMaxLineBytes plus one chunk, however long the
        // line grows.
        if (buffer.size() > kMaxLineBytes) {
            overlong = true;
            buffer.clear();
        }
    }
    // Delivered after end of input or a read or poll failure, so the session ends and onEnd runs.
    Line end;
    end.endOfInput = true;
    deliver(std::move(end));
}

// Queues a line and makes sure exactly one step is posted to run it.
void ControlChannel::Session::deliver(Line line)
{
    std::unique_lock lock(mutex);
    // The end marker never waits for room, so a reader on a full queue can still end the session.
    // The queue may then exceed kMaxPendingLines by one.
    if (!line.endOfInput)
        roomForLines.wait(lock, [&] { return finished || pending.size() < kMaxPendingLines; });
    // After finish(), lines are dropped, and a reader blocked above wakes up here and goes back to
    // polling, where the wake-up pipe stops it.
    if (finished)
        return;
    pending.push_back(std::move(line));
    // Only posts a step when none is scheduled, so commands run one at a time and in line order.
    if (!stepScheduled) {
        stepScheduled = true;
        dispatch::Queue::main().async([self = shared_from_this()] { self->step(); });
    }
}

// Takes one line under the lock and runs it outside the lock, so the reader can keep queueing
// while a handler runs.
void ControlChannel::Session::step()
{
    Line line;
    {
        std::lock_guard lock(mutex);
        if (finished || pending.empty()) {
            stepScheduled = false;
            return;
        }
        line = std::move(pending.front());
        pending.pop_front();
        // Taking a line frees one slot, so one waiting reader can continue.
        roomForLines.notify_one();
    }

    std::chrono::milliseconds wait{0};
    switch (run(line, wait)) {
    // Checks for more lines and clears stepScheduled under the same lock that deliver() uses, so a
    // line queued in between is never left without a step.
    case Outcome::next: {
        std::lock_guard lock(mutex);
        if (finished || pending.empty()) {
            stepScheduled = false;
            return;
        }
        dispatch::Queue::main().async([self = shared_from_this()] { self->step(); });
        return;
    }
    // stepScheduled stays true during the delay, so deliver() does not post a second step that
    // would run later lines before the wait ends.
    case Outcome::wait:
        dispatch::Queue::main().asyncAfter(wait, [self = shared_from_this()] { self->step(); });
        return;
    // finish() answers false when stop() got there first, so onEnd runs at most once and never
    // after stop().
    case Outcome::end:
        if (finish() && onEnd)
            onEnd();
        return;
    }
}

// Parses and runs one line and picks the outcome. For a valid wait it also sets the delay through
// `wait`.
ControlChannel::Session::Outcome ControlChannel::Session::run(const Line& line, std::chrono::milliseconds& wait)
{
    if (line.endOfInput)
        return Outcome::end;
    // Problems found by the reader, such as overlong lines, are reported and skipped.
    if (!line.problem.empty()) {
        report(line.number, line.problem);
        return Outcome::next;
    }
    const std::string_view text = trimmed(line.text);
    // Blank lines and lines starting with '#' are skipped without a log entry.
    if (text.empty() || text.front() == '#')
        return Outcome::next;

    // For "ad-event 3 click  x", name is "ad-event", words are ["3","click","x"] and rest is "3
    // click  x". The text is non-empty here, so words has a front to move out.
    ControlCommand command;
    command.line = line.number;
    command.words = splitOnBlanks(text);
    command.name = std::move(command.words.front());
    command.words.erase(command.words.begin());
    if (const std::size_t afterName = text.find_first_of(kBlanks); afterName != std::string_view::npos)
        command.rest = trimmed(text.substr(afterName));

    std::optional<CommandHandler> handler;
    // The wait must be exactly one whole number, so "wait", "wait 5ms" and "wait 1 2" are all
    // usage failures and the session moves on.
    if (command.name == "wait") {
        std::int64_t milliseconds = -1;
        if (command.words.size() == 1) {
            const std::string& word = command.words.front();
            auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), milliseconds);
            if (error != std::errc() || end != word.data() + word.size())
                milliseconds = -1;
        }
        if (milliseconds < 0 || milliseconds > kMaxWaitMilliseconds) {
            reportFailure(command, "usage: wait MS, a whole number of milliseconds from 0 to " +
                                       std::to_string(kMaxWaitMilliseconds));
            return Outcome::next;
        }
        wait = std::chrono::milliseconds(milliseconds);
    } else if (command.name == "terminate") {
        if (!command.words.empty()) {
            reportFailure(command, "usage: terminate");
            return Outcome::next;
        }
    } else {
        handler = registry->find(command.name);
        if (!handler) {
            report(line.number, "unknown command \"" + command.name + "\" (known: " + registry->knownNames() + ")");
            return Outcome::next;
        }
    }

    // Only commands that pass these checks are logged, and they are logged before they run, with
    // the trimmed line text.
    Device::current()->log().record("control", {{"line", line.number}, {"command", text}});
    if (command.name == "wait")
        return Outcome::wait;
    if (command.name == "terminate")
        return Outcome::end;
    // A failure status or a std::exception from a handler is reported with the command name, and
    // the next line still runs.
    try {
        foundation::Status status = (*handler)(command);
        if (!status)
            reportFailure(command, status.error().localizedDescription());
    } catch (const std::exception& exception) {
        reportFailure(command, exception.what());
    }
    return Outcome::next;
}

// The whole report is escaped for the terminal; "; skipped" is added after escaping, since it is
// fixed text.
void ControlChannel::Session::report(std::size_t line, const std::string& message) const
{
    // The message may quote the line, and the line may hold anything.
    foundation::systemLog(foundation::escapingForTerminal("control line " + std::to_string(line) + " of " +
                                                          sourceName + ": " + message) +
                          "; skipped");
}

void ControlChannel::Session::reportFailure(const ControlCommand& command, const std::string& problem) const
{
    report(command.line, command.name + ": " + problem);
}

// Safe to call from any thread any number of times; only the first call acts.
bool ControlChannel::Session::finish()
{
    {
        std::lock_guard lock(mutex);
        if (finished)
            return false;
        finished = true;
        // Clearing the queue keeps lines that are already queued from ever running.
        pending.clear();
    }
    // Wakes a reader blocked on a full queue; it then finds finished set and drops its line.
    roomForLines.notify_all();
    // Wakes the reader for good: nothing ever drains the pipe.
    const char byte = 0;
    // Only EINTR is retried. The pipe is new and holds at most one byte per finish, so the write
    // does not block.
    while (::write(wakeWrite, &byte, 1) < 0 && errno == EINTR) {
    }
    return true;
}

// Lives for the whole process: it is allocated once on first use and never freed.
ControlChannel& ControlChannel::shared()
{
    // Never destroyed: the host may still use it while static objects go.
    static auto* channel = new ControlChannel();
    return *channel;
}

// The registry is created once and outlives any single session, so commands registered before
// start() stay known across restarts.
ControlChannel::ControlChannel() : registry_(std::make_shared<Registry>()) {}

// Stopping joins the reader thread, so the thread never outlives the channel object.
ControlChannel::~ControlChannel()
{
    stop();
}

// Checks for an empty handler before wrapping it, because the wrapping lambda is never empty and
// the later check would not see it.
void ControlChannel::registerCommand(std::string name, Handler handler)
{
    if (!handler)
        throw std::logic_error("control command \"" + name + "\" needs a handler");
    registerCommand(std::move(name),
                    CommandHandler([handler = std::move(handler)](const ControlCommand& command) {
                        return handler(command.words);
                    }));
}

// The name must be one word that does not start with '#' (such a line would be a comment), must
// not be a built-in and must be new. Any breach throws logic_error. Registering while a session
// runs is allowed because the registry's mutex guards the map.
void ControlChannel::registerCommand(std::string name, CommandHandler handler)
{
    if (!handler)
        throw std::logic_error("control command \"" + name + "\" needs a handler");
    if (name.empty() || name.find_first_of(kBlanks) != std::string::npos || name.front() == '#')
        throw std::logic_error("control command name \"" + name + "\" is not one word");
    if (isBuiltIn(name))
        throw std::logic_error("control command \"" + name + "\" is built in");
    std::lock_guard lock(registry_->mutex);
    if (!registry_->handlers.emplace(name, std::move(handler)).second)
        throw std::logic_error("control command \"" + name + "\" is registered twice");
}

// Throws while a session is still live. A finished one is joined and dropped by stop() first. With
// no source, the channel just stays stopped, and "-" means standard input.
foundation::Status ControlChannel::start(std::optional<std::string> source, std::function<void()> onEnd)
{
    if (session_) {
        std::lock_guard lock(session_->mutex);
        if (!session_->finished)
            throw std::logic_error("the control channel is already started");
    }
    stop();
    if (!source)
        return foundation::Done{};

    int fd = STDIN_FILENO;
    const bool standardInput = *source == "-";
    const std::string sourceName = standardInput ? "standard input" : *source;
    if (!standardInput) {
        // Non-blocking, so that opening a named pipe does not wait for its writer.
        fd = ::open(source->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return controlError("cannot open the control file " + *source + ": " + std::strerror(errno));
        // Opening a directory read-only succeeds, so fstat is what catches it.
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
            ::close(fd);
            return controlError("the control file " + *source + " is a directory");
        }
    }
    // The wake-up pipe lets finish() interrupt the reader's poll, which has no timeout.
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        // errno is saved before close() can change it.
        const int error = errno;
        if (!standardInput)
            ::close(fd);
        return controlError(std::string("cannot make the control channel's wake-up pipe: ") + std::strerror(error));
    }
    auto session = std::make_shared<Session>(registry_, sourceName, fd, !standardInput, wake[0], wake[1],
                                             std::move(onEnd));
    // If the thread cannot start, the lambda holding the session is destroyed, the session's
    // destructor closes the descriptor and the pipe, and the channel stays stopped.
    try {
        reader_ = std::thread([session] { session->read(); });
    } catch (const std::system_error& error) {
        return controlError(std::string("cannot start the control reader: ") + error.what());
    }
    // session_ is set only once the reader is running, so stop() never waits on a thread that does
    // not exist.
    session_ = std::move(session);
    return foundation::Done{};
}

// Finish, then join, then drop: after the join no line can be queued. Steps still on the main
// queue hold their own reference, find finished set and return without calling onEnd.
void ControlChannel::stop()
{
    if (session_)
        session_->finish();
    if (reader_.joinable())
        reader_.join();
    session_.reset();
}

} // namespace device
