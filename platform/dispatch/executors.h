#pragma once
// The process-wide execution contexts behind every queue: the main thread's
// io_context and the shared concurrency pool. Internal to platform/dispatch.
//
// Executors::get() creates them on first use, from any thread, and they are never
// destroyed: when the process exits without shutdown(), pool threads are still
// parked in them, and destroying the contexts during static destruction would pull
// them out from under those threads. shutdown() stops and joins the pool instead.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <mutex>
#include <utility>

namespace dispatch::detail {

// An execution context whose queued work can be discarded without destroying it:
// execution_context::shutdown() destroys every handler that has not run.
template <class Context>
class Closable : public Context {
public:
    using Context::Context;
    using asio::execution_context::shutdown;
};

using PoolExecutor = asio::thread_pool::executor_type;
using SerialExecutor = asio::strand<PoolExecutor>;

class Executors {
public:
    static Executors& get();

    Closable<asio::io_context>& main() { return main_; }
    PoolExecutor pool() { return pool_.get_executor(); }

    // Queues a main-queue handler; false once shutdown() closed the main queue.
    template <class Handler>
    bool postToMain(Handler&& handler)
    {
        std::lock_guard lock(loopMutex_);
        if (closed_) {
            return false;
        }
        asio::post(main_, std::forward<Handler>(handler));
        return true;
    }

    // MainRunLoop: main thread only, except stop().
    void runMain();
    void stopMain();
    // Prepares the main context for runUntil(); false once shut down.
    bool prepareToPumpMain();
    // Main thread, outside the run loop.
    void shutdown();
    // Any thread: whether shutdown() has begun. A serial queue's backlog runs as
    // one pool item that stopping the pool does not interrupt, so each of its
    // items asks this before it runs.
    bool shuttingDown() const { return shuttingDown_; }

private:
    Executors();

    Closable<asio::io_context> main_;
    // Keeps run() serving while the main queue is empty.
    asio::executor_work_guard<asio::io_context::executor_type> mainKeepAlive_;
    Closable<asio::thread_pool> pool_;

    std::mutex loopMutex_;
    bool running_ = false;       // run() is serving the main context
    bool stopRequested_ = false; // stop() came while run() was not serving
    bool closed_ = false;        // shutdown() finished
    std::atomic<bool> shuttingDown_ = false;
};

} // namespace dispatch::detail
