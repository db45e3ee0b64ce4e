/*
 * Parses the compose-result command's argument and passes it to the message composer as the user's
 * result; any other argument answers a usage error.
 */
#include "platform/messageui/control_commands.h"

#include "platform/messageui/message_compose_view_controller.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace messageui {
namespace {

inline constexpr const char* kControlErrorDomain = "MessageUIControlErrorDomain";

foundation::Status composeResult(const device::ControlCommand& command)
{
    std::int64_t result = 0;
    // Needs exactly one word, read whole as a signed 64-bit number: "1" and "-3" pass, while "1x",
    // "+1" or a value out of range fall to the usage error.
    if (command.words.size() == 1) {
        const std::string& word = command.words[0];
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), result);
        if (error == std::errc() && end == word.data() + word.size())
            return MFMessageComposeViewController::finishComposerOnScreen(static_cast<MessageComposeResult>(result));
    }
    return foundation::Error::withDescription(
        kControlErrorDomain, 1, "usage: compose-result N (a whole number: 0 cancelled, 1 sent, 2 failed)");
}

} // namespace

void registerControlCommands(device::ControlChannel& channel)
{
    channel.registerCommand("compose-result", device::ControlChannel::CommandHandler(composeResult));
}

} // namespace messageui
