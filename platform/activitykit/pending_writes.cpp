/*
 * Keeps the group-commit bookkeeping under one mutex. add queues a completion and claims the
 * writer role, take hands back the completions that a write covered, and goOn decides whether the
 * writer loops again or stops.
 */
#include "platform/activitykit/pending_writes.h"

#include <algorithm>

namespace activitykit {

bool PendingWrites::add(std::uint64_t change, Completion done)
{
    std::lock_guard lock(mutex_);
    waiting_.emplace_back(change, std::move(done));
    // Only an add made while no writer works finds working_ false and returns true; until goOn
    // clears the flag, each later add returns false.
    return !std::exchange(working_, true);
}

std::vector<PendingWrites::Completion> PendingWrites::take(std::uint64_t written)
{
    std::vector<Completion> held;
    std::lock_guard lock(mutex_);
    // Changes reach the list in about the order they were made, not exactly.
    auto later = std::stable_partition(waiting_.begin(), waiting_.end(),
                                       [&](const auto& entry) { return entry.first <= written; });
    for (auto entry = waiting_.begin(); entry != later; ++entry)
        held.push_back(std::move(entry->second));
    waiting_.erase(waiting_.begin(), later);
    return held;
}

bool PendingWrites::goOn()
{
    std::lock_guard lock(mutex_);
    // The flag is cleared under the same lock that add uses. So a change added after take either
    // finds the flag still set and is held by the next loop, or finds it cleared and starts a new
    // writer.
    working_ = !waiting_.empty();
    return working_;
}

} // namespace activitykit
