/*
 * Keeps registrations in a vector of shared pointers guarded by the centre's mutex, while each
 * registration guards its own handler, removal flag and running calls with a mutex of its own.
 * post copies the matching registrations under the centre lock, then calls each handler with no
 * lock held, recording the calling thread in `running` for the length of the call. Removal, by
 * token or by observer, first takes a registration out of the vector under the centre lock, then
 * retires it. Retiring marks it removed and waits until no other thread is inside its handler. The
 * shared pointers keep a registration alive while a post still holds its copy.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>

namespace foundation {

// id, observer and name are set once in addObserver before the registration is published, and are
// read only after that.
struct NotificationCenter::Registration {
    std::uint64_t id;
    const void* observer;
    std::string name;

    std::mutex mutex;
    // Notified each time a handler call ends; retire waits on it.
    std::condition_variable idle;
    // The fields below are guarded by `mutex`.
    NotificationHandler handler;
    // post checks this before each call, so a registration removed after post took its copy is
    // skipped.
    bool removed = false;
    // One entry per call of the handler in progress, by the thread making it.
    std::vector<std::thread::id> running;
};

// The source is left with a null centre and id 0, so its destructor's reset does nothing.
Observation::Observation(Observation&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), id_(std::exchange(other.id_, 0))
{
}

Observation& Observation::operator=(Observation&& other) noexcept
{
    // Without this check, a self-move would let reset end the token's own registration.
    if (this != &other) {
        reset();
        center_ = std::exchange(other.center_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

Observation::~Observation()
{
    reset();
}

// center_ is cleared before remove runs, so a second reset or the later destructor does nothing.
void Observation::reset()
{
    if (NotificationCenter* center = std::exchange(center_, nullptr))
        center->remove(id_);
}

// A function-local static, so the centre is created once even when several threads make the first
// call together.
NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observations may end during the process's exit.
    static auto* center = new NotificationCenter();
    return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

Observation NotificationCenter::addObserver(const void* observer, std::string name, NotificationHandler handler)
{
    // Ids start at 1 and are never reused, so 0 can mark an empty token. Appending keeps
    // registration order, which post follows.
    std::lock_guard lock(mutex_);
    auto registration = std::make_shared<Registration>();
    registration->id = nextId_++;
    registration->observer = observer;
    registration->name = std::move(name);
    registration->handler = std::move(handler);
    registrations_.push_back(registration);
    return Observation(this, registration->id);
}

void NotificationCenter::removeObserver(const void* observer)
{
    // stable_partition keeps the order of the registrations that stay. The removed ones are
    // retired only after the centre lock is released, because retire may wait on a handler that is
    // itself calling into the centre.
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard lock(mutex_);
        auto kept = std::stable_partition(registrations_.begin(), registrations_.end(),
                                          [&](const auto& registration) { return registration->observer != observer; });
        removed.assign(std::make_move_iterator(kept), std::make_move_iterator(registrations_.end()));
        registrations_.erase(kept, registrations_.end());
    }
    for (const auto& registration : removed)
        retire(*registration);
}

// A linear search by id, with the same split as removeObserver: unlink under the centre lock, then
// retire outside it.
void NotificationCenter::remove(std::uint64_t id)
{
    std::shared_ptr<Registration> removed;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(registrations_.begin(), registrations_.end(),
                                  [&](const auto& registration) { return registration->id == id; });
        if (found == registrations_.end())
            return; // Already ended by removeObserver.
        removed = std::move(*found);
        registrations_.erase(found);
    }
    retire(*removed);
}

// The wait ends when every entry in `running` belongs to this thread. Example: thread A is inside
// the handler and thread B destroys the token; B sleeps until A's Finish erases A's entry and
// notifies. If A destroys the token inside its own handler, only A's entry remains and it does not
// wait.
void NotificationCenter::retire(Registration& registration)
{
    NotificationHandler released;
    {
        std::unique_lock lock(registration.mutex);
        registration.removed = true;
        const std::thread::id self = std::this_thread::get_id();
        registration.idle.wait(lock, [&] {
            return std::all_of(registration.running.begin(), registration.running.end(),
                               [&](std::thread::id thread) { return thread == self; });
        });
        // Inside its own handler the handler is still executing; it is released
        // with the registration instead.
        if (registration.running.empty())
            released = std::move(registration.handler);
    }
    // `released` and what it captured are destroyed here, outside every lock.
}

// Handlers run after the centre lock is released, so they may add, remove or post. An observer
// added during this post is not called by it, because the copy was already taken.
void NotificationCenter::post(std::string_view name, const void* sender, Dictionary userInfo)
{
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& registration : registrations_) {
            if (registration->name == name)
                targets.push_back(registration);
        }
    }
    // Built once and passed by const reference to every handler.
    const Notification notification{std::string(name), sender, std::move(userInfo)};
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& registration : targets) {
        {
            std::lock_guard lock(registration->mutex);
            // The removed check and the push happen under one lock. Either retire marks the
            // registration first and this call is skipped, or retire sees the entry and waits for
            // it.
            if (registration->removed)
                continue;
            registration->running.push_back(self);
        }
        // A destructor, so the entry is erased and waiters are woken even when the handler throws.
        // A nested post on the same thread adds an entry of its own, and each Finish erases
        // exactly one.
        struct Finish {
            Registration& registration;
            std::thread::id self;
            ~Finish()
            {
                std::lock_guard lock(registration.mutex);
                auto& running = registration.running;
                running.erase(std::find(running.begin(), running.end(), self));
                registration.idle.notify_all();
            }
        } finish{*registration, self};
        // The handler is not moved away during this call: retire on another thread waits, and
        // retire on this thread leaves the handler in place.
        registration->handler(notification);
    }
}

} // namespace foundation
