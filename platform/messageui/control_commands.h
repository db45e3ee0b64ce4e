#pragma once
// The control command through which the simulated user answers the message
// composer on screen:
//   compose-result N   ends the composer shown last that is still on screen
//                      with result N (a whole number: 0 cancelled, 1 sent,
//                      2 failed, others as they come); its delegate hears of it
//                      on the main thread. No composer on screen, or N not a
//                      whole number, is an error the channel reports.
//
// The shared channel gets it while the program loads (a registrar in
// message_compose_view_controller.cpp); call this only for a channel of one's own.
//
// Threading: call before the channel starts; the command runs on the main
// queue, as the channel runs every command.

#include "platform/device/control_channel.h"

namespace messageui {

void registerControlCommands(device::ControlChannel& channel = device::ControlChannel::shared());

} // namespace messageui
