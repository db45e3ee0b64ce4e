#pragma once
// Test-thread helper: the test body runs on the main thread, so it waits for other
// threads by serving the main queue until a condition holds.

#include "platform/dispatch/queue.h"

#include <chrono>
#include <functional>

namespace dispatch::tests {

// The timeout only guards against a hang; no test relies on it passing.
inline bool pumpUntil(const std::function<bool()>& done)
{
    return MainRunLoop::runUntil(done, std::chrono::seconds(20));
}

} // namespace dispatch::tests
