#include "platform/dispatch/queue.h"

#include "platform/dispatch/executors.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace dispatch {
namespace {

std::thread::id initialThread()
{
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

// Static initialisation runs on the process's initial thread: capture it there,
// before any thread the program starts could be the first to ask.
[[maybe_unused]] const std::thread::id capturedAtLoad = initialThread();

std::runtime_error mainQueueClosed()
{
    return std::runtime_error("dispatch::syncMain: the main queue was shut down before the work ran");
}

// A caller waiting in syncMain() and the item it queued on the main queue.
class MainHop {
public:
    enum class Outcome { pending, ran, dropped };

    void report(Outcome outcome, std::exception_ptr error)
    {
        std::lock_guard lock(mutex_);
        outcome_ = outcome;
        error_ = std::move(error);
        reported_.notify_one();
    }

    // The caller takes the work's exception, so the last reference to it is dropped
    // on the caller's thread, not on the main thread.
    Outcome wait(std::exception_ptr& error)
    {
        std::unique_lock lock(mutex_);
        reported_.wait(lock, [this] { return outcome_ != Outcome::pending; });
        error = std::move(error_);
        return outcome_;
    }

private:
    std::mutex mutex_;
    std::condition_variable reported_;
    Outcome outcome_ = Outcome::pending;
    std::exception_ptr error_;
};

// The main-queue item. Destroyed unrun when shutdown() discards the main queue,
// which it reports too, so that the caller does not wait forever.
class MainHopItem {
public:
    MainHopItem(const Work& work, std::shared_ptr<MainHop> hop)
        : work_(&work)
        , hop_(std::move(hop))
    {
    }
    MainHopItem(MainHopItem&&) = default;
    ~MainHopItem()
    {
        if (hop_) {
            hop_->report(MainHop::Outcome::dropped, nullptr);
        }
    }

    void operator()()
    {
        std::exception_ptr error;
        try {
            (*work_)();
        } catch (...) {
            error = std::current_exception();
        }
        std::exchange(hop_, nullptr)->report(MainHop::Outcome::ran, std::move(error));
    }

private:
    const Work* work_;
    std::shared_ptr<MainHop> hop_;
};

} // namespace

bool isMainThread()
{
    return std::this_thread::get_id() == initialThread();
}

void syncMain(const Work& work)
{
    if (isMainThread()) {
        work();
        return;
    }
    auto hop = std::make_shared<MainHop>();
    if (!detail::Executors::get().postToMain(MainHopItem(work, hop))) {
        throw mainQueueClosed();
    }
    std::exception_ptr error;
    if (hop->wait(error) == MainHop::Outcome::dropped) {
        throw mainQueueClosed();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace dispatch
