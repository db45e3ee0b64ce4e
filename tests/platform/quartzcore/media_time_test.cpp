#include "platform/quartzcore/media_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quartzcore {
namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The steady clock is CLOCK_MONOTONIC too: a reading taken between two of its
// readings lies between them, in seconds.
TEST(MediaTimeTest, IsTheMonotonicClockInSeconds)
{
    for (int round = 0; round < 1000; ++round) {
        const double before = steadySeconds();
        const double media = CACurrentMediaTime();
        const double after = steadySeconds();
        ASSERT_GE(media, before - 1e-6);
        ASSERT_LE(media, after + 1e-6);
    }
}

TEST(MediaTimeTest, NeverGoesBackAndCountsTime)
{
    const double start = CACurrentMediaTime();
    double last = start;
    for (int round = 0; round < 100000; ++round) {
        const double now = CACurrentMediaTime();
        ASSERT_GE(now, last);
        last = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(CACurrentMediaTime() - start, 0.05);
}

} // namespace
} // namespace quartzcore
