#pragma once
// Queues: where work runs.
//
//   Queue::main()     one item at a time on the main thread, served by MainRunLoop.
//   Queue::serial(l)  one item at a time, in order, on the shared concurrency pool
//                     (a strand of the pool).
//   Queue::global()   the shared concurrency pool itself: items run concurrently,
//                     on as many threads as the machine has cores (at least two).
//
// Queue is a cheap copyable handle; two handles compare equal when they name the
// same queue. Every member may be called from any thread. Pending work keeps its
// queue alive. Work must not throw: an exception escaping work on the pool ends the
// process, one escaping main-queue work leaves MainRunLoop::run() / runUntil().

#include <asio/any_io_executor.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace dispatch {

using Work = std::function<void()>;

class Queue {
public:
    static Queue main();
    static Queue global();
    static Queue serial(std::string label);

    void async(Work work) const;
    // Runs `work` once `delay` has passed; items with the same deadline keep their order.
    void asyncAfter(std::chrono::steady_clock::duration delay, Work work) const;
    // True while an item of this queue runs on the calling thread. The main queue
    // owns the main thread, so for it this is isMainThread(); the global queue
    // answers true anywhere on the pool, serial queues' items included.
    bool isCurrent() const;
    const std::string& label() const;
    // For coroutines and timers bound to this queue.
    asio::any_io_executor executor() const;

    friend bool operator==(const Queue& a, const Queue& b) { return a.core_ == b.core_; }

    struct Core;

private:
    friend class BatchedQueue;
    explicit Queue(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};

// The process's initial thread, which runs MainRunLoop. Any thread.
bool isMainThread();

// Any thread. Runs `work` on the main thread and returns once it ran: inline when
// the caller is on the main thread, otherwise queued on the main queue while the
// caller waits. An exception thrown by `work` reaches the caller. Throws
// std::runtime_error when shutdown() closed the main queue before `work` ran.
void syncMain(const Work& work);

template <class F>
auto syncMainResult(F&& f) -> std::invoke_result_t<F&>
{
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        syncMain([&] { f(); });
    } else {
        std::optional<R> result;
        syncMain([&] { result.emplace(f()); });
        return std::move(*result);
    }
}

// The main thread's run loop. Main thread only (std::logic_error elsewhere), except
// stop(). Work queued before the loop runs is kept and runs once it does.
class MainRunLoop {
public:
    // Serves the main queue until stop(); returns at once if stop() came first
    // (one stop() ends one run()), or once shutdown() has run.
    static void run();
    // Any thread: run() returns after the item it is running.
    static void stop();
    // Serves the main queue until `done()` holds or `timeout` passes; answers done().
    // Lets tests and the host pump the main queue from their own code; done() is
    // asked after every item and at least every millisecond.
    static bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
};

// Stops the run loop and joins every pool thread: the items running finish, while
// the main queue is served so that pool threads waiting in syncMain() get through.
// Work that has not started by then is discarded, a serial queue's backlog
// included, and work queued afterwards never runs. Main thread, outside main-queue work (std::logic_error otherwise); later
// calls do nothing. A process may also exit without it: the queues are never
// destroyed, and the idle pool threads end with the process.
void shutdown();

} // namespace dispatch
