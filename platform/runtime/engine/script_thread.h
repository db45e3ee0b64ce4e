#pragma once
// The script thread: one dedicated thread serving its own run loop (an Asio
// io_context). The script engine lives there alone; every other thread reaches
// it by posting work.
//
// Threading: post(), isCurrent() and hasEnded() from any thread. ioContext() from
// the script thread only. finish(), join() and the destructor from any thread but
// the script thread.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace runtime {

class ScriptThread {
public:
    explicit ScriptThread(std::string name);
    ~ScriptThread();

    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    // Queues `work` behind everything posted before it. Answers false, and drops
    // the work, once finish() has been called.
    bool post(std::function<void()> work);
    bool isCurrent() const;
    asio::io_context& ioContext() { return io_; }

    // Refuses further posts; the thread runs what is queued, then `last`, then
    // ends. Only the first call counts.
    void finish(std::function<void()> last = {});
    // True once the thread has run its last item.
    bool hasEnded() const { return ended_.load(std::memory_order_acquire); }
    // finish(), then waits for the thread. Idempotent.
    void join();

private:
    void run();

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> keepAlive_;
    std::mutex mutex_; // guards accepting_ and the posting itself
    bool accepting_ = true;
    std::once_flag joined_;
    std::atomic<bool> ended_{false};
    std::string name_;
    std::thread thread_;
    std::thread::id threadId_; // kept apart from thread_, which join() resets
};

} // namespace runtime
