#include "platform/dispatch/executors.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace dispatch::detail {
namespace {

unsigned poolSize()
{
    return std::max(2u, std::thread::hardware_concurrency());
}

} // namespace

Executors& Executors::get()
{
    static Executors* const executors = new Executors;
    return *executors;
}

Executors::Executors()
    : mainKeepAlive_(main_.get_executor())
    , pool_(poolSize())
{
}

void Executors::runMain()
{
    {
        std::lock_guard lock(loopMutex_);
        if (closed_ || std::exchange(stopRequested_, false)) {
            return;
        }
        running_ = true;
        main_.restart();
    }
    // Cleared on every way out, an exception escaping main-queue work included.
    struct ServingFlag {
        Executors& executors;
        ~ServingFlag()
        {
            std::lock_guard lock(executors.loopMutex_);
            executors.running_ = false;
        }
    } serving{*this};
    main_.run();
}

void Executors::stopMain()
{
    std::lock_guard lock(loopMutex_);
    if (running_) {
        main_.stop();
    } else {
        stopRequested_ = true;
    }
}

bool Executors::prepareToPumpMain()
{
    std::lock_guard lock(loopMutex_);
    if (closed_) {
        return false;
    }
    if (main_.stopped()) {
        main_.restart();
    }
    return true;
}

void Executors::shutdown()
{
    {
        std::lock_guard lock(loopMutex_);
        if (closed_) {
            return;
        }
        stopRequested_ = false;
        main_.restart();
    }
    shuttingDown_ = true;
    // Pool threads finish the item they run and leave. One of them may be waiting
    // in syncMain(), so the main queue is served until the last has been joined.
    pool_.stop();
    std::atomic<bool> joined = false;
    std::jthread joiner([this, &joined] {
        pool_.join();
        joined = true;
        asio::post(main_, [] {}); // wakes the loop below
    });
    while (!joined) {
        main_.run_one();
    }
    joiner.join();
    {
        std::lock_guard lock(loopMutex_);
        closed_ = true;
    }
    // Work that never ran is destroyed now; a thread still waiting in syncMain()
    // gets an error instead of waiting forever.
    pool_.shutdown();
    main_.shutdown();
}

} // namespace dispatch::detail
