#include "platform/dispatch/queue.h"

#include "platform/dispatch/executors.h"
#include "platform/dispatch/queue_core.h"

#include <asio/post.hpp>

namespace dispatch {

using detail::Executors;

Queue::Queue(std::shared_ptr<Core> core)
    : core_(std::move(core))
{
}

// The main and global queues live as long as the process: pool threads may still
// use them while static objects are destroyed.
Queue Queue::main()
{
    static const auto* const core = new std::shared_ptr<Core>(
        std::make_shared<Core>("main", Core::Kind::main, Executors::get().main().get_executor()));
    return Queue(*core);
}

Queue Queue::global()
{
    static const auto* const core = new std::shared_ptr<Core>(
        std::make_shared<Core>("global", Core::Kind::global, Executors::get().pool()));
    return Queue(*core);
}

Queue Queue::serial(std::string label)
{
    return Queue(std::make_shared<Core>(std::move(label), Core::Kind::serial,
                                        detail::SerialExecutor(Executors::get().pool())));
}

namespace {

// An item of a serial queue, which shutdown() drops if it has not started by then.
struct UnlessShuttingDown {
    Work work;
    void operator()() const
    {
        if (!Executors::get().shuttingDown())
            work();
    }
};

} // namespace

void Queue::async(Work work) const
{
    if (core_->kind == Core::Kind::serial)
        asio::post(core_->executor, UnlessShuttingDown{std::move(work)});
    else
        asio::post(core_->executor, std::move(work));
}

void Queue::asyncAfter(std::chrono::steady_clock::duration delay, Work work) const
{
    if (core_->kind == Core::Kind::serial)
        work = UnlessShuttingDown{std::move(work)};
    core_->delayed->add(std::chrono::steady_clock::now() + delay, std::move(work));
}

bool Queue::isCurrent() const
{
    switch (core_->kind) {
    case Core::Kind::main:
        return isMainThread();
    case Core::Kind::global:
        return Executors::get().pool().running_in_this_thread();
    case Core::Kind::serial:
        return core_->executor.target<detail::SerialExecutor>()->running_in_this_thread();
    }
    return false;
}

const std::string& Queue::label() const
{
    return core_->label;
}

asio::any_io_executor Queue::executor() const
{
    return core_->executor;
}

} // namespace dispatch
