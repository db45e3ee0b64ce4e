/*
 * Reads the device log as one JSON object per line and picks out entries by their "event" field. A
 * log still being written may be missing or end in a half-written line, and the reader skips both.
 * Any other line that is not an object records a non-fatal test failure and is dropped.
 */
#include "tests/support/device_log_reader.h"

#include "platform/foundation/json.h"
#include "tests/platform/foundation/file_contents.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace testing_support {

std::vector<foundation::Dictionary> readDeviceLog(const std::filesystem::path& file, LogState state)
{
    std::error_code ignored;
    // Only a log still being written may be missing; a complete log is always read, so a missing
    // file shows up as a failure.
    if (state == LogState::BeingWritten && !std::filesystem::exists(file, ignored))
        return {};
    const std::string text = fileContents(file);

    std::vector<foundation::Dictionary> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without its newline may still be growing, so it is left for a later read; in
        // a complete log it is parsed like any other.
        if (end == std::string::npos) {
            if (state == LogState::BeingWritten)
                break;
            end = text.size();
        }
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        foundation::Result<foundation::Value> parsed = foundation::parseJson(line);
        if (parsed && parsed.value().asDictionary())
            entries.push_back(*parsed.value().asDictionary());
        else
            ADD_FAILURE() << "a line of the device log " << file << " is not a JSON object: " << line;
    }
    return entries;
}

std::vector<foundation::Dictionary> eventsNamed(const std::vector<foundation::Dictionary>& log, std::string_view event)
{
    std::vector<foundation::Dictionary> named;
    for (const foundation::Dictionary& entry : log) {
        // Entries without an "event" field, or whose event is not a string, are skipped.
        if (const foundation::Value* name = entry.find("event"); name && name->asString() && *name->asString() == event)
            named.push_back(entry);
    }
    return named;
}

std::vector<foundation::Dictionary> eventsNamed(const std::filesystem::path& file, std::string_view event)
{
    return eventsNamed(readDeviceLog(file), event);
}

} // namespace testing_support
