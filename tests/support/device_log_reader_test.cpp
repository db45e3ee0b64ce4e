// The shared reader of the device log: a host still writing its log may have
// left its last line half written, which only a reader told so passes over.

#include "tests/support/device_log_reader.h"

#include "tests/platform/device/temporary_directory.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>

namespace testing_support {
namespace {

using foundation::Dictionary;

TEST(DeviceLogReaderTest, OnlyALogStillBeingWrittenMayEndInAnUnfinishedLineOrBeMissing)
{
    TemporaryDirectory directory;
    const std::filesystem::path file = directory.path() / "device.log";
    std::ofstream(file) << "{\"event\": \"a\"}\n{\"event\": \"b\", \"n\": 1}\n{\"event\": \"c\", \"n";

    EXPECT_EQ(readDeviceLog(file, LogState::BeingWritten),
              (std::vector<Dictionary>{{{"event", "a"}}, {{"event", "b"}, {"n", 1}}}));
    EXPECT_NONFATAL_FAILURE(readDeviceLog(file), "is not a JSON object: {\"event\": \"c\", \"n");

    const std::filesystem::path missing = directory.path() / "missing.log";
    EXPECT_TRUE(readDeviceLog(missing, LogState::BeingWritten).empty());
    EXPECT_NONFATAL_FAILURE(readDeviceLog(missing), missing.string());
}

} // namespace
} // namespace testing_support
