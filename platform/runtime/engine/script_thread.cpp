#include "platform/runtime/engine/script_thread.h"

#include <asio/post.hpp>

#include <pthread.h>

namespace runtime {

ScriptThread::ScriptThread(std::string name)
    : keepAlive_(asio::make_work_guard(io_))
    , name_(std::move(name))
    , thread_([this] { run(); })
    , threadId_(thread_.get_id())
{
}

ScriptThread::~ScriptThread()
{
    join();
}

bool ScriptThread::post(std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    if (!accepting_)
        return false;
    asio::post(io_, std::move(work));
    return true;
}

bool ScriptThread::isCurrent() const
{
    return std::this_thread::get_id() == threadId_;
}

void ScriptThread::finish(std::function<void()> last)
{
    std::lock_guard lock(mutex_);
    if (!accepting_)
        return;
    accepting_ = false;
    // Queued behind every item accepted so far; once it has run the loop has
    // nothing left and returns.
    asio::post(io_, [this, last = std::move(last)] {
        if (last)
            last();
        keepAlive_.reset();
    });
}

void ScriptThread::join()
{
    finish();
    std::call_once(joined_, [this] { thread_.join(); });
}

void ScriptThread::run()
{
    // Thread names are limited to 15 characters.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    io_.run();
    ended_.store(true, std::memory_order_release);
}

} // namespace runtime
