/*
 * Checks that systemLog writes each message to standard error as one line, with printf-style
 * sequences such as %s and %n left as plain text. Each line starts with a UTC timestamp to the
 * millisecond, then the program name and its process id in brackets.
 */
#include "platform/foundation/system_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

TEST(SystemLogTest, WritesTheMessageAsItIsOnOneStampedLine)
{
    const std::string message = "100% done: %s %n %d %%";
    testing::internal::CaptureStderr();
    systemLog(message);
    systemLog("second");
    std::string written = testing::internal::GetCapturedStderr();

    EXPECT_THAT(written, testing::MatchesRegex(
                             "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z "
                             "system_log_test\\[[0-9]+\\]: 100% done: %s %n %d %%\n"
                             ".* system_log_test\\[[0-9]+\\]: second\n"));
}

} // namespace
} // namespace foundation
