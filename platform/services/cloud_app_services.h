#pragma once
// The cloud app-services client (push messaging): configured once, at launch,
// with its default configuration, for the rest of the process.
//
// The first configure() takes effect; a later one changes nothing and is
// reported on the system log, as the real client does. Every call is recorded in
// the device log as {"event":"cloudAppServices.configure","accepted":BOOL}.
//
// Threading: called on the main thread at launch; any thread is safe.

namespace services {

class CloudAppServices {
public:
    static void configure();
    static bool isConfigured();

    CloudAppServices() = delete;
};

} // namespace services
