#pragma once
// Unstructured tasks: an Asio C++20 coroutine that starts right away on a strand of
// its own on the shared concurrency pool (one piece of it runs at a time, and every
// await resumes there), with a handle that can cancel it.
//
//   Task task = Task::detached([stream]() -> asio::awaitable<void> {
//       while (auto event = co_await stream.next()) { ... }
//   });
//   task.cancel();
//
// Task is a cheap copyable handle; every member may be called from any thread.
// Dropping every handle neither cancels the task nor keeps it: the running
// coroutine owns its own state. The body function object lives until the body ends,
// so a lambda's captures stay valid for the whole coroutine.
//
// Cancellation is cooperative. cancel() marks the task cancelled and emits Asio's
// terminal cancellation on the task's strand: the operation the body awaits at that
// moment completes with asio::error::operation_aborted (AsyncStream::next() answers
// nullopt instead). From then on taskIsCancelled() is true and AsyncStream::next()
// ends at once; other operations awaited later are not failed for it. The body ends
// silently when it lets a cancellation error escape; any other exception escaping
// the body is reported on standard error.

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace dispatch {

class Task {
public:
    using Body = std::function<asio::awaitable<void>()>;

    static Task detached(Body body);

    // Any thread; later calls do nothing. Takes effect on the task's strand: at once
    // when called from the task itself, else the next time its body suspends.
    void cancel() const;
    // Any thread: whether cancel() was called.
    bool isCancelled() const;

private:
    struct State;

    explicit Task(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// Inside a task's body (or any coroutine): whether the cancellation has reached it.
asio::awaitable<bool> taskIsCancelled();

} // namespace dispatch
