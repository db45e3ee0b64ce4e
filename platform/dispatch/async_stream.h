#pragma once
// Asynchronous sequences: values handed over by producers on any thread and awaited
// one after another by a consumer coroutine, usually a Task's body.
//
//   auto [stream, continuation] = AsyncStream<Event>::makeStream();
//   Task::detached([stream]() -> asio::awaitable<void> {
//       while (auto event = co_await stream.next()) { ... }
//   });
//   continuation.yield(event);   // any thread
//   continuation.finish();
//
// Continuation (the producer side) is a copyable handle; yield() and finish() may be
// called from any thread and never block: values are buffered without bound until
// the consumer takes them. A yield() after finish(), or once every AsyncStream
// handle is gone, does nothing.
//
// AsyncStream (the consumer side) is a copyable handle with one consumer: next() is
// awaited by one coroutine at a time. It answers the values in the order they were
// yielded, then nullopt once the stream finished and its buffer is drained. In a
// cancelled task it answers nullopt at once, also when the cancellation arrives
// while it waits: a loop over next() ends with its task, with no check of its own.
// Cancellation ends the stream: the buffer is dropped and later yields do nothing.

#include "platform/dispatch/queue.h"
#include "platform/dispatch/task.h"

#include <asio/awaitable.hpp>
#include <asio/error_code.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dispatch {

template <class T>
class AsyncStream {
    struct State;

public:
    class Continuation {
    public:
        void yield(T value) const
        {
            if (auto state = state_.lock()) {
                state->yield(std::move(value));
            }
        }

        void finish() const
        {
            if (auto state = state_.lock()) {
                state->finish();
            }
        }

    private:
        friend class AsyncStream;
        explicit Continuation(std::weak_ptr<State> state)
            : state_(std::move(state))
        {
        }
        std::weak_ptr<State> state_;
    };

    static std::pair<AsyncStream, Continuation> makeStream()
    {
        auto state = std::make_shared<State>();
        Continuation continuation{state};
        return {AsyncStream(std::move(state)), std::move(continuation)};
    }

    // The consumer's coroutine only.
    asio::awaitable<std::optional<T>> next() const
    {
        // Each call first lets its strand run what was queued before it: a cancel()
        // made while the body ran gets in there, so a backlog of buffered values
        // cannot keep a cancelled loop going.
        bool strandRan = false;
        for (;;) {
            const bool cancelled = co_await taskIsCancelled();
            if (cancelled) {
                state_->end();
                co_return std::nullopt;
            }
            if (!strandRan) {
                co_await asio::post(asio::use_awaitable);
                strandRan = true;
                continue;
            }
            std::optional<T> value;
            if (state_->answer(value)) {
                co_return value;
            }
            // Completes on a yield() or finish(), or with an error on cancellation.
            co_await state_->wakeUp.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
        }
    }

private:
    struct State {
        // Any thread.
        void yield(T value)
        {
            {
                std::lock_guard lock(mutex);
                if (finished || ended) {
                    return;
                }
                buffer.push_back(std::move(value));
            }
            wakeUp.try_send(asio::error_code{}, WakeUp{});
        }

        // Any thread.
        void finish()
        {
            {
                std::lock_guard lock(mutex);
                if (finished || ended) {
                    return;
                }
                finished = true;
            }
            wakeUp.try_send(asio::error_code{}, WakeUp{});
        }

        // Consumer: true when next() can answer now, with the next value or, at the
        // end, with nullopt; false while it has to wait.
        bool answer(std::optional<T>& value)
        {
            std::lock_guard lock(mutex);
            if (!ended && !buffer.empty()) {
                value.emplace(std::move(buffer.front()));
                buffer.pop_front();
                return true;
            }
            return finished || ended;
        }

        // Consumer: it was cancelled. Later yields are dropped, and so is the buffer
        // (outside the lock: a value's destructor may yield again).
        void end()
        {
            std::deque<T> dropped;
            std::lock_guard lock(mutex);
            ended = true;
            dropped.swap(buffer);
        }

        std::mutex mutex;
        std::deque<T> buffer; // guarded by mutex
        bool finished = false; // guarded by mutex
        bool ended = false;    // guarded by mutex
        // Wakes the waiting consumer; one pending wake-up is enough, so a full
        // channel just refuses another. (Asio 1.22 cannot instantiate a channel
        // whose messages carry nothing but the error code.)
        struct WakeUp {};
        asio::experimental::concurrent_channel<void(asio::error_code, WakeUp)> wakeUp{Queue::global().executor(), 1};
    };

    explicit AsyncStream(std::shared_ptr<State> state)
        : state_(std::move(state))
    {
    }

    std::shared_ptr<State> state_;
};

} // namespace dispatch
