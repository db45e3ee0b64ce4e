/*
 * Tests DeviceLog, which writes one JSON object per line to a file it truncates on open: the event
 * name first, then the caller's fields. Bytes that are not valid UTF-8 are escaped, including
 * inside nested arrays and objects. A default-constructed log records nothing, and records from
 * concurrent threads stay whole lines in per-thread order.
 */
#include "platform/device/device_log.h"

#include "tests/platform/device/temporary_directory.h"
#include "tests/support/device_log_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace device {
namespace {

using testing_support::readDeviceLog;

TEST(DeviceLogTest, RecordsOneObjectPerLineWithTheEventFirst)
{
    testing_support::TemporaryDirectory directory;
    std::filesystem::path file = directory.path() / "device.log";
    // Opening replaces this leftover line instead of appending to it.
    std::ofstream(file) << "left over from an earlier run\n";

    foundation::Result<DeviceLog> log = DeviceLog::open(file);
    ASSERT_TRUE(log) << log.error().localizedDescription();
    EXPECT_TRUE(log.value().isRecording());
    log.value().record("window-key-visible");
    // The caller's own "event" field is dropped, so the real event name cannot be overwritten.
    log.value().record("url-opened", {{"url", "https://example.com/a?b=1"}, {"event", "spoofed"}, {"ok", true}});

    std::vector<foundation::Dictionary> lines = readDeviceLog(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (foundation::Dictionary{{"event", "window-key-visible"}}));
    EXPECT_EQ(lines[1], (foundation::Dictionary{{"event", "url-opened"}, {"url", "https://example.com/a?b=1"}, {"ok", true}}));
    // "event" comes first in every line.
    EXPECT_EQ(lines[1].begin()->first, "event");
}

TEST(DeviceLogTest, TextThatIsNotUtf8IsWrittenWithItsBadBytesEscaped)
{
    testing_support::TemporaryDirectory directory;
    std::filesystem::path file = directory.path() / "device.log";
    foundation::Result<DeviceLog> log = DeviceLog::open(file);
    ASSERT_TRUE(log);

    // The valid é stays as it is and only the lone 0xFF byte becomes the text \xFF; a literal
    // backslash in valid text is not doubled.
    log.value().record("control", {{"command", "url caf\xC3\xA9\xFF"}, {"note", "kept \\ as it is"}});
    // Escaping reaches into arrays, object values and object keys, and it covers an overlong
    // encoding and a truncated multi-byte sequence alike.
    log.value().record("nested", {{"items", foundation::Array{"ok", "\xC0\xAF", 1}},
                                  {"object", foundation::Dictionary{{"k\xFE", "v\xE2\x82"}}}});

    std::vector<foundation::Dictionary> lines = readDeviceLog(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (foundation::Dictionary{{"event", "control"},
                                                {"command", "url caf\xC3\xA9\\xFF"},
                                                {"note", "kept \\ as it is"}}));
    EXPECT_EQ(lines[1], (foundation::Dictionary{{"event", "nested"},
                                                {"items", foundation::Array{"ok", "\\xC0\\xAF", 1}},
                                                {"object", foundation::Dictionary{{"k\\xFE", "v\\xE2\\x82"}}}}));
}

TEST(DeviceLogTest, ALogWithoutAFileRecordsNothing)
{
    // A default-constructed log has no file, so record() does nothing.
    DeviceLog log;
    EXPECT_FALSE(log.isRecording());
    log.record("ignored", {{"n", 1}});
}

TEST(DeviceLogTest, OpeningAnImpossiblePathIsAnErrorNamingIt)
{
    testing_support::TemporaryDirectory directory;
    std::filesystem::path file = directory.path() / "no-such-directory" / "device.log";
    foundation::Result<DeviceLog> log = DeviceLog::open(file);
    ASSERT_FALSE(log);
    // The error message contains the full path that could not be opened.
    EXPECT_NE(log.error().localizedDescription().find(file.string()), std::string::npos);
}

TEST(DeviceLogTest, LinesFromManyThreadsNeverInterleave)
{
    testing_support::TemporaryDirectory directory;
    std::filesystem::path file = directory.path() / "device.log";
    foundation::Result<DeviceLog> log = DeviceLog::open(file);
    ASSERT_TRUE(log);

    constexpr int kThreads = 8;
    constexpr int kRecordsEach = 200;
    // Long lines, so that a split write would show.
    const std::string padding(3000, 'x');
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int index = 0; index < kRecordsEach; ++index)
                log.value().record("tick", {{"thread", thread}, {"index", index}, {"padding", padding}});
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<foundation::Dictionary> lines = readDeviceLog(file);
    // 8 threads × 200 records = 1600 complete lines.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kRecordsEach));
    // next[t] is the index expected from thread t's next line.
    std::vector<int> next(kThreads, 0);
    for (const foundation::Dictionary& line : lines) {
        int thread = static_cast<int>(*line.find("thread")->asInteger());
        // Each thread's records appear in the order it made them.
        EXPECT_EQ(*line.find("index")->asInteger(), next[thread]++);
    }
}

} // namespace
} // namespace device
