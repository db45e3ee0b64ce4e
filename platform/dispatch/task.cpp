#include "platform/dispatch/task.h"

#include "platform/dispatch/executors.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/error.hpp>
#include <asio/system_error.hpp>
#include <asio/this_coro.hpp>

#include <atomic>
#include <cstdio>
#include <exception>

namespace dispatch {

struct Task::State {
    explicit State(detail::SerialExecutor strand)
        : strand(std::move(strand))
    {
    }

    const detail::SerialExecutor strand;
    // Strand only: Asio cancellation signals are not thread-safe.
    asio::cancellation_signal signal;
    std::atomic<bool> cancelled = false;
};

namespace {

// Cancellation must not turn every later co_await into an exception: a loop over
// AsyncStream::next() ends with nullopt, and the code after it still runs.
asio::awaitable<void> runBody(Task::Body body)
{
    co_await asio::this_coro::throw_if_cancelled(false);
    co_await body();
}

bool isCancellationError(const asio::error_code& code)
{
    return code == asio::error::operation_aborted;
}

void reportEscaped(std::exception_ptr error, bool cancelled)
{
    try {
        std::rethrow_exception(error);
    } catch (const asio::system_error& e) {
        if (!(cancelled && isCancellationError(e.code()))) {
            std::fprintf(stderr, "dispatch: a task ended with an uncaught error: %s\n", e.what());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dispatch: a task ended with an uncaught exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "dispatch: a task ended with an uncaught exception\n");
    }
}

} // namespace

Task::Task(std::shared_ptr<State> state)
    : state_(std::move(state))
{
}

Task Task::detached(Body body)
{
    auto state = std::make_shared<State>(detail::SerialExecutor(detail::Executors::get().pool()));
    // The completion handler holds the state, and with it the signal the coroutine
    // is attached to, until the body has ended.
    asio::co_spawn(state->strand, runBody(std::move(body)),
                   asio::bind_cancellation_slot(state->signal.slot(), [state](std::exception_ptr error) {
                       if (error) {
                           reportEscaped(error, state->cancelled);
                       }
                   }));
    return Task(std::move(state));
}

void Task::cancel() const
{
    if (state_->cancelled.exchange(true)) {
        return;
    }
    asio::dispatch(state_->strand, [state = state_] { state->signal.emit(asio::cancellation_type::terminal); });
}

bool Task::isCancelled() const
{
    return state_->cancelled;
}

asio::awaitable<bool> taskIsCancelled()
{
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

} // namespace dispatch
