#pragma once
// The background-fetch scheduler. The application tells it once that launching
// has finished; it then may schedule fetches (the simulated device runs none).
// Each call is recorded in the device log as
// {"event":"backgroundFetch.didFinishLaunching"}.
//
// Threading: called on the main thread; it keeps no state, so any thread is safe.

namespace services {

class BackgroundFetchScheduler {
public:
    static BackgroundFetchScheduler& sharedInstance();

    void didFinishLaunching();

private:
    BackgroundFetchScheduler() = default;
};

} // namespace services
