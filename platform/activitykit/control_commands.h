#pragma once
// The control commands through which the simulated platform acts on the
// device's Live Activities (ActivityCenter::current()):
//   push-token ID HEX    the platform issues the push token HEX (hexadecimal,
//                        two digits per byte) to activity ID: it becomes its
//                        pushToken and goes to every live pushTokenUpdates()
//   activity-push ID JSON
//                        a content state for activity ID arrives from a server
//                        in serialised form; decoded by the rules of the
//                        activity's attributes type, it becomes its content
//                        state, and one that does not decode is logged
//                        ("activity.pushRejected") and ignored
//   activities           the current activities to the device log: event
//                        "activities" with a list of {id, type, contentState,
//                        staleDate, relevanceScore, pushToken}
// An unknown id, bad hexadecimal, a token for an activity requested without
// push type token, or a push for an attributes type the app has not used since
// it started, is an error the channel reports.
//
// The shared channel gets them while the program loads (a registrar in
// activity_center.cpp); call this only for a channel of one's own.
//
// Threading: call before the channel starts; the commands run on the main
// queue, as the channel runs every command.

#include "platform/device/control_channel.h"

namespace activitykit {

void registerControlCommands(device::ControlChannel& channel = device::ControlChannel::shared());

} // namespace activitykit
