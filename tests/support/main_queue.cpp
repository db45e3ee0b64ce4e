/*
 * Waits on the main thread by running its run loop, so work other threads hand to the main queue
 * runs during the wait.
 */
#include "tests/support/main_queue.h"

#include "platform/dispatch/queue.h"

#include <gtest/gtest.h>

namespace testing_support {

bool serveMainUntil(const std::function<bool()>& done)
{
    return dispatch::MainRunLoop::runUntil(done, kMainQueueWaitLimit);
}

void drainMainQueue()
{
    bool reached = false;
    // The marker is queued behind every item already there, so it runs only after them.
    dispatch::Queue::main().async([&] { reached = true; });
    EXPECT_TRUE(serveMainUntil([&] { return reached; })) << "the main queue did not serve what was queued there";
}

} // namespace testing_support
