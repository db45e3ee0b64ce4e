#pragma once
// Group commit for the activities file: the changes waiting for a write, and
// whether a writer is at work. Changes are numbered in the order they are made;
// each write saves a snapshot holding every change up to some number, and
// completes all the waiting changes up to it at once. A change made while a
// write is in flight, or together with others, is thus held by the next single
// write, so N changes cost a few writes of the whole file rather than N.
//
//   if (pending.add(change, done)) queue.async(writer);   // once change is made
//   writer: do { snapshot up to n; write; complete pending.take(n) } while (pending.goOn());
//
// Threading: every member from any thread; one mutex guards the list and the flag.

#include "platform/foundation/error.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace activitykit {

class PendingWrites {
public:
    // Gets the outcome of the write that held the change.
    using Completion = std::function<void(const foundation::Status&)>;

    // Change number `change` was made; `done` may be empty. True when no writer
    // is at work, so the caller must start one.
    bool add(std::uint64_t change, Completion done);
    // The writer, once a write held every change up to `written`: the
    // completions of the waiting ones among them, in the order they came.
    std::vector<Completion> take(std::uint64_t written);
    // The writer, once it has completed those: true when changes still wait and
    // it must write again; false when it stops.
    bool goOn();

private:
    std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, Completion>> waiting_; // guarded by mutex_
    bool working_ = false;                                     // guarded by mutex_
};

} // namespace activitykit
