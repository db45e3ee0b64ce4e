#pragma once
// The device log as the end-to-end tests look at it: the shared reader's
// entries (tests/support/device_log_reader.h) as nlohmann JSON values.
//
// Threading: the test's thread.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace e2e {

// The whole log of a host that has exited.
std::vector<nlohmann::json> readDeviceLog(const std::filesystem::path& file);
// Its entries whose "event" is `event`, in order.
std::vector<nlohmann::json> eventsNamed(const std::filesystem::path& file, std::string_view event);
// Reads the device log of a running host until it holds `event`; false after
// 60 s, a guard against a hang only.
bool waitForEvent(const std::filesystem::path& file, std::string_view event);
// Index of the first entry with that "event" at or after `from`; none when absent.
std::optional<std::size_t> findEvent(const std::vector<nlohmann::json>& log, std::string_view event,
                                     std::size_t from = 0);

} // namespace e2e
