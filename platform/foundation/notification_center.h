#pragma once
// Notifications: a poster announces a named event; every observer registered for
// that name hears it, synchronously, on the posting thread, in the order the
// observers registered.
//
// addObserver answers an Observation: the registration lives as long as that
// token. Destroying the token (or removeObserver for the observer) unregisters
// and, when the handler is running on another thread at that moment, waits for
// it to return; so once it is gone, the handler is never called again and
// nothing it captured is in use. Destroying a token inside its own handler is
// allowed and does not wait for itself. Two handlers running on two threads at
// once must not each destroy the other's token: each would wait for the other.
//
// Threading: every member may be called from any thread, also from inside a
// handler (adding, removing, posting). Handlers run with no lock held. An
// Observation must not outlive its centre; defaultCenter() lives for the
// life of the process.

#include "platform/foundation/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

struct Notification {
    std::string name;
    // The object that posted it, for identity only; may be null.
    const void* sender = nullptr;
    Dictionary userInfo;
};

using NotificationHandler = std::function<void(const Notification&)>;

class NotificationCenter;

// Move-only token of one registration; destroying it unregisters.
class [[nodiscard]] Observation {
public:
    Observation() = default;
    Observation(Observation&& other) noexcept;
    Observation& operator=(Observation&& other) noexcept;
    ~Observation();

    // Unregisters now; the token becomes empty.
    void reset();

private:
    friend class NotificationCenter;
    Observation(NotificationCenter* center, std::uint64_t id) : center_(center), id_(id) {}

    NotificationCenter* center_ = nullptr;
    std::uint64_t id_ = 0;
};

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Registers `handler` for `name` from any sender, on behalf of `observer`
    // (an identity for removeObserver; may be null).
    Observation addObserver(const void* observer, std::string name, NotificationHandler handler);
    // Ends every registration made for `observer`, waiting as a token's destruction does.
    void removeObserver(const void* observer);
    void post(std::string_view name, const void* sender = nullptr, Dictionary userInfo = {});

private:
    friend class Observation;
    struct Registration;

    void remove(std::uint64_t id);
    static void retire(Registration& registration);

    std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::vector<std::shared_ptr<Registration>> registrations_;
};

} // namespace foundation
