#pragma once
// The media clock: seconds of the host's monotonic clock (CLOCK_MONOTONIC), which
// counts from an unspecified start, never goes back and stops while the machine
// sleeps, as the phone's does.
//
// Threading: any thread.

namespace quartzcore {

double CACurrentMediaTime();

} // namespace quartzcore
