#include "platform/uikit/pasteboard_commands.h"

#include "platform/device/device.h"
#include "platform/uikit/pasteboard.h"

namespace uikit {
namespace {

inline constexpr const char* kPasteboardControlErrorDomain = "PasteboardControlErrorDomain";

foundation::Status logContents(const device::ControlCommand& command)
{
    if (!command.words.empty())
        return foundation::Error::withDescription(kPasteboardControlErrorDomain, 1, "usage: pasteboard");
    device::Device::current()->log().record("pasteboard", UIPasteboard::generalPasteboard().describeContents());
    return foundation::Done{};
}

} // namespace

void registerPasteboardCommands(device::ControlChannel& channel)
{
    channel.registerCommand("pasteboard", device::ControlChannel::CommandHandler(logContents));
}

} // namespace uikit
