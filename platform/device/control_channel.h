#pragma once
// The control channel: how a test or a person causes platform events on the
// simulated device. Commands come one per line from a file or standard input; a
// reader thread reads them, and each runs on the main queue, in order, as an item
// of its own.
//
// A line is a command word and its arguments, split on blanks. Blank lines and
// lines whose first non-blank character is '#' are skipped. A bad line (unknown
// command, wrong arguments, a handler's error) is reported on standard error
// with its line number and skipped, as "control line N of SOURCE: COMMAND:
// PROBLEM; skipped": the channel names the command, so a handler's error says
// only what is wrong ("usage: url URL", "\"x\" is not a URL"). The report is
// one line whatever the line held: control characters and bytes that are not
// UTF-8 show escaped (foundation::escapingForTerminal). Built in:
//   wait MS     later commands wait MS milliseconds (a delayed post: the main
//               thread runs other work meanwhile)
//   terminate   ends the channel: onEnd runs, later lines are ignored
// The end of input ends the channel the same way, after every earlier command ran.
// Each command is recorded in the device log as {"event":"control","line":N,
// "command":TEXT} just before it runs.
//
// Threading: registerCommand() from any thread, at any time. start() and stop()
// from the owner's thread (the host: the main thread), not at once; stop() may be
// called from a handler or from onEnd. Handlers and onEnd run on the main queue.
// The reader thread only reads and hands lines over; it never runs a handler.

#include "platform/foundation/error.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace device {

struct ControlCommand {
    std::string name;
    // The arguments, split on blanks.
    std::vector<std::string> words;
    // Everything after the command word, outer blanks trimmed: for arguments that
    // hold blanks themselves, such as JSON.
    std::string rest;
    std::size_t line = 0;

    // `rest` after its first `count` words and the blanks behind them: the JSON of
    // "activity-push ID JSON" is restAfter(1). Empty when there are fewer words.
    std::string_view restAfter(std::size_t count) const;
};

class ControlChannel {
public:
    using Handler = std::function<foundation::Status(const std::vector<std::string>& args)>;
    using CommandHandler = std::function<foundation::Status(const ControlCommand& command)>;

    // The process's channel, which the host starts. Tests make their own.
    static ControlChannel& shared();

    ControlChannel();
    // Stops the channel.
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // `name` is one word; registering a built-in or an already registered name is
    // a programming error (std::logic_error).
    void registerCommand(std::string name, Handler handler);
    void registerCommand(std::string name, CommandHandler handler);

    // Reads `source` (a file, or "-" for standard input) until its end or stop().
    // None reads nothing and never ends. An Error when the source cannot be
    // opened; starting a started channel is a programming error (std::logic_error).
    // onEnd runs once, on the main queue, at terminate or the end of input.
    foundation::Status start(std::optional<std::string> source, std::function<void()> onEnd);
    // Stops reading at once, even from a source that is waiting for input, and
    // joins the reader; commands not yet run are dropped and onEnd will not run.
    // The channel may be started again afterwards.
    void stop();

    struct Registry;
    struct Session;

private:
    std::shared_ptr<Registry> registry_;
    std::shared_ptr<Session> session_;
    std::thread reader_;
};

} // namespace device
