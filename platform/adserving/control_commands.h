#pragma once
// The control commands through which the simulated platform plays the part of
// an ad's creative on a banner of the ad-serving client, addressed by the
// banner's number (the device log's "ad.bannerCreated"):
//   ad-event N NAME [INFO]     the creative sends the app event NAME, with the
//                              info text INFO (the rest of the line) or none
//   ad-resize N WIDTH HEIGHT   the creative changes the ad's size (points)
//   ad-impression N            an impression of the ad counts
// An unknown or released banner, or a bad number, is an error the channel reports.
//
// The shared channel gets them while the program loads (a registrar in
// ad_banner_view.cpp); call this only for a channel of one's own.
//
// Threading: call before the channel starts; the commands run on the main
// queue, as the channel runs every command.

#include "platform/device/control_channel.h"

namespace adserving {

void registerControlCommands(device::ControlChannel& channel = device::ControlChannel::shared());

} // namespace adserving
