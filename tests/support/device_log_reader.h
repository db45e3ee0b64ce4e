#pragma once
// The device log read back by a test: one JSON object per line, each an event
// with its fields (platform/device/device_log.h), parsed by the system's own
// JSON reader.
//
// Threading: any thread; the log may be written meanwhile (LogState).

#include "platform/foundation/value.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace testing_support {

enum class LogState {
    // Its writer is done: a missing file fails the test.
    Complete,
    // A program is still writing it: a missing file reads as empty, and a last
    // line without its newline, still being written, is left for the next read.
    BeingWritten,
};

// Every entry, in order. A line that is not a JSON object fails the test and is skipped.
std::vector<foundation::Dictionary> readDeviceLog(const std::filesystem::path& file,
                                                  LogState state = LogState::Complete);

// The entries whose "event" is `event`, in order.
std::vector<foundation::Dictionary> eventsNamed(const std::vector<foundation::Dictionary>& log,
                                                std::string_view event);
// The same, of the complete log in `file`.
std::vector<foundation::Dictionary> eventsNamed(const std::filesystem::path& file, std::string_view event);

} // namespace testing_support
