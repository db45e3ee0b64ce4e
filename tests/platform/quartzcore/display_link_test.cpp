/*
 * Tests CADisplayLink timing on a device whose profile sets the screen refresh rate. Frames run on
 * the main thread at no more than that rate, and frames missed during a stall are dropped rather
 * than bunched. Invalidating or destroying a link stops it at once, even for a frame that is
 * already due. Each test serves the main queue with serveMainUntil or pumpFor so that frames can
 * be delivered. The profile parser's accepted range of 1 to 240 for the rate is checked as well.
 */
#include "platform/quartzcore/display_link.h"

#include "platform/dispatch/queue.h"
#include "platform/quartzcore/media_time.h"
#include "tests/platform/device/scoped_profile.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quartzcore {
namespace {

using testing_support::serveMainUntil;
using namespace std::chrono_literals;

// Serves the main queue for `duration`, whatever comes.
void pumpFor(std::chrono::milliseconds duration)
{
    // The predicate never holds, so runUntil returns only when the duration runs out.
    dispatch::MainRunLoop::runUntil([] { return false; }, duration);
}

TEST(DisplayLinkTest, FiresOnTheMainThreadAtTheScreensRefreshRate)
{
    struct Case {
        const char* profile;
        double framesPerSecond;
    };
    // The empty profile relies on the default rate of 60.
    for (const Case& c : {Case{"{}", 60}, Case{R"({"screenRefreshRate": 30})", 30},
                          Case{R"({"screenRefreshRate": 120})", 120}}) {
        SCOPED_TRACE(c.profile);
        testing_support::ScopedProfile device(c.profile);
        int frames = 0;
        bool keptToTheRate = true;
        bool onMainThread = true;
        const CADisplayLink* caller = nullptr;
        const double added = CACurrentMediaTime();
        CADisplayLink link([&](CADisplayLink& firing) {
            ++frames;
            caller = &firing;
            onMainThread = onMainThread && dispatch::isMainThread();
            // Frame k falls no earlier than k refreshes after the link was added.
            keptToTheRate = keptToTheRate && frames <= (CACurrentMediaTime() - added) * c.framesPerSecond + 1e-3;
        });
        link.addToMainRunLoop();
        link.addToMainRunLoop(); // adding again starts no second schedule
        ASSERT_TRUE(serveMainUntil([&] { return frames >= 8; }));
        EXPECT_TRUE(onMainThread);
        EXPECT_TRUE(keptToTheRate);
        // The callback receives the link itself, not a copy.
        EXPECT_EQ(caller, &link);
    }
}

// The main thread stalls for ten refreshes: of the frames it missed, one comes
// when it is free again, the rest are skipped rather than delivered in a burst.
TEST(DisplayLinkTest, SkipsTheFramesTheMainThreadWasTooBusyFor)
{
    testing_support::ScopedProfile device(R"({"screenRefreshRate": 100})");
    std::vector<double> frameTimes;
    double stallEnded = 0;
    CADisplayLink link([&](CADisplayLink&) {
        frameTimes.push_back(CACurrentMediaTime());
        if (frameTimes.size() == 1) {
            // Sleeping inside the first frame blocks the main thread for 100 ms, which is ten
            // refreshes at 100 per second.
            std::this_thread::sleep_for(100ms);
            stallEnded = CACurrentMediaTime();
        }
    });
    link.addToMainRunLoop();
    // The wait lasts until a frame lands more than 30 ms after the stall, so every frame just
    // after the stall has been recorded.
    ASSERT_TRUE(serveMainUntil([&] { return stallEnded > 0 && frameTimes.back() > stallEnded + 0.03; }));
    const auto soonAfterTheStall = std::count_if(frameTimes.begin(), frameTimes.end(), [&](double time) {
        return time >= stallEnded && time < stallEnded + 0.015;
    });
    // The 15 ms window is one and a half refreshes at 100 per second; the limit of 3 allows some
    // slack, but a burst of the ten missed frames would exceed it.
    EXPECT_LE(soonAfterTheStall, 3);
}

TEST(DisplayLinkTest, StopsAtOnceWhenInvalidatedOrDestroyedFromItsOwnFrame)
{
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "invalidated");
        testing_support::ScopedProfile device(R"({"screenRefreshRate": 240})");
        int frames = 0;
        std::unique_ptr<CADisplayLink> link;
        // link is assigned before it is added, so the callback can reset it from within its own
        // frame.
        link = std::make_unique<CADisplayLink>([&](CADisplayLink& firing) {
            if (++frames < 3)
                return;
            if (destroy)
                link.reset();
            else
                firing.invalidate();
        });
        link->addToMainRunLoop();
        ASSERT_TRUE(serveMainUntil([&] { return frames >= 3; }));
        // 60 ms is about fourteen refreshes at 240 per second, so any further frame would have
        // been seen.
        pumpFor(60ms);
        EXPECT_EQ(frames, 3);
    }
}

// Two links whose first frames fall due while the main thread is busy: both
// frames are ready together, and whichever comes first stops both links. The
// other's frame, though already due, never comes.
TEST(DisplayLinkTest, AFrameAlreadyDueIsNotDeliveredOnceStopped)
{
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "invalidated");
        testing_support::ScopedProfile device(R"({"screenRefreshRate": 100})");
        int frames = 0;
        std::unique_ptr<CADisplayLink> links[2];
        for (auto& link : links) {
            // Each callback stops both links, so only the first frame to run is counted.
            link = std::make_unique<CADisplayLink>([&](CADisplayLink&) {
                ++frames;
                for (auto& each : links) {
                    if (destroy)
                        each.reset();
                    else
                        each->invalidate();
                }
            });
        }
        links[0]->addToMainRunLoop();
        links[1]->addToMainRunLoop();
        // 30 ms is three refresh intervals of 10 ms, and the main queue is not served during that
        // time.
        std::this_thread::sleep_for(30ms); // past both first frames
        ASSERT_TRUE(serveMainUntil([&] { return frames >= 1; }));
        pumpFor(60ms);
        EXPECT_EQ(frames, 1);
    }
}

TEST(DisplayLinkTest, ALinkNeverAddedOrInvalidatedBeforeAddingNeverFires)
{
    int frames = 0;
    CADisplayLink idle([&](CADisplayLink&) { ++frames; });
    CADisplayLink invalidated([&](CADisplayLink&) { ++frames; });
    // Invalidating first makes the later add do nothing.
    invalidated.invalidate();
    invalidated.addToMainRunLoop();
    pumpFor(60ms);
    EXPECT_EQ(frames, 0);
    // An empty Target is refused at construction with invalid_argument.
    EXPECT_THROW(CADisplayLink(CADisplayLink::Target()), std::invalid_argument);
}

TEST(DisplayLinkTest, TheProfileRefusesARefreshRateOutsideOneTo240)
{
    // Zero, a fraction below one, a value above 240 and a negative rate are each refused with an
    // error naming the key, while the bounds 1 and 240 are accepted.
    for (const char* json : {R"({"screenRefreshRate": 0})", R"({"screenRefreshRate": 0.5})",
                             R"({"screenRefreshRate": 241})", R"({"screenRefreshRate": -60})"}) {
        auto profile = device::Profile::fromJson(json, "phone.json");
        ASSERT_FALSE(profile) << json;
        EXPECT_THAT(profile.error().localizedDescription(), testing::HasSubstr("\"screenRefreshRate\"")) << json;
    }
    for (const char* json : {R"({"screenRefreshRate": 1})", R"({"screenRefreshRate": 240})"})
        EXPECT_TRUE(device::Profile::fromJson(json, "phone.json")) << json;
}

} // namespace
} // namespace quartzcore
