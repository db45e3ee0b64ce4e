#pragma once
// Waiting in a test body, which runs on the main thread: it waits for other
// threads by serving the main queue, so that work they hand the main queue runs.
//
// Threading: main thread only.

#include <chrono>
#include <functional>

namespace testing_support {

// How long a wait may last. It only guards against a hang: no test relies on
// reaching it.
inline constexpr std::chrono::seconds kMainQueueWaitLimit{30};

// Serves the main queue until `done` holds; false when the limit came first.
bool serveMainUntil(const std::function<bool()>& done);

// Serves the main queue until the items queued there so far have run; a hang
// fails the test.
void drainMainQueue();

} // namespace testing_support
