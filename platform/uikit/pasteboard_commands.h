#pragma once
// The control command through which the simulated user looks at the general
// pasteboard:
//   pasteboard   its contents to the device log: event "pasteboard" with
//                "items" and "options" as pasteboard.h describes them
//
// The shared channel gets it while the program loads (a registrar in
// pasteboard.cpp); call this only for a channel of one's own.
//
// Threading: call before the channel starts; the command runs on the main
// queue, as the channel runs every command.

#include "platform/device/control_channel.h"

namespace uikit {

void registerPasteboardCommands(device::ControlChannel& channel = device::ControlChannel::shared());

} // namespace uikit
