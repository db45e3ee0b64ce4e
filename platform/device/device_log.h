#pragma once
// The device log: every platform effect that the system causes, one JSON object
// per line, {"event": NAME, ...fields}, in the order the effects happened. Tests
// and tools read it while the program runs, so each line is written whole and at
// once, never buffered.
//
// Threading: record() may be called from any thread at once; lines never
// interleave. Opening and moving are for the owner's thread.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

namespace device {

class DeviceLog {
public:
    // A log that records nothing.
    DeviceLog();
    // Creates or truncates `file`.
    static foundation::Result<DeviceLog> open(const std::filesystem::path& file);

    DeviceLog(DeviceLog&&) noexcept;
    DeviceLog& operator=(DeviceLog&&) noexcept;
    ~DeviceLog();

    bool isRecording() const;
    // Writes {"event": event, ...fields}. A field named "event" is dropped: the
    // event name always wins. A text or key that is not UTF-8 is written with
    // each bad byte as the text \xNN (foundation::escapingInvalidUtf8).
    // Failures go to the system log, never to the caller.
    void record(std::string_view event, const foundation::Dictionary& fields = {}) const;

private:
    struct Sink;
    explicit DeviceLog(std::unique_ptr<Sink> sink);

    std::unique_ptr<Sink> sink_;
};

} // namespace device
