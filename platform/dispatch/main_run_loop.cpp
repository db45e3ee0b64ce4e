#include "platform/dispatch/queue.h"

#include "platform/dispatch/executors.h"

#include <algorithm>
#include <stdexcept>

namespace dispatch {

using detail::Executors;

namespace {

void requireMainThread(const char* what)
{
    if (!isMainThread()) {
        throw std::logic_error(std::string("dispatch::") + what + " must be called on the main thread");
    }
}

// How long runUntil() waits for main-queue work before it asks done() again: the
// condition may be set by another thread without posting anything to the main queue.
constexpr std::chrono::milliseconds pollInterval{1};

} // namespace

void MainRunLoop::run()
{
    requireMainThread("MainRunLoop::run");
    Executors::get().runMain();
}

void MainRunLoop::stop()
{
    Executors::get().stopMain();
}

bool MainRunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    requireMainThread("MainRunLoop::runUntil");
    Executors& executors = Executors::get();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || !executors.prepareToPumpMain()) {
            return done();
        }
        executors.main().run_one_until(std::min(deadline, now + pollInterval));
    }
    return true;
}

void shutdown()
{
    requireMainThread("shutdown");
    Executors& executors = Executors::get();
    if (executors.main().get_executor().running_in_this_thread()) {
        throw std::logic_error("dispatch::shutdown must not be called from main-queue work");
    }
    executors.shutdown();
}

} // namespace dispatch
