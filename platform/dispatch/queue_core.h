#pragma once
// What a Queue handle names. Internal to platform/dispatch.
//
// Immutable once made; any thread.

#include "platform/dispatch/delayed_work.h"
#include "platform/dispatch/queue.h"

#include <asio/any_io_executor.hpp>

#include <memory>
#include <string>

namespace dispatch {

struct Queue::Core {
    enum class Kind { main, global, serial };

    Core(std::string label, Kind kind, asio::any_io_executor executor)
        : label(std::move(label))
        , kind(kind)
        , executor(executor)
        , delayed(std::make_shared<detail::DelayedWork>(executor))
    {
    }

    const std::string label;
    const Kind kind;
    const asio::any_io_executor executor;
    const std::shared_ptr<detail::DelayedWork> delayed;
};

} // namespace dispatch
