/*
 * Keeps the event callback behind a mutex; emitting copies the shared pointer under the lock and
 * calls it after the lock is released.
 */
#include "platform/runtime/binding/generated_spec_base.h"

namespace runtime {

void GeneratedSpecBase::setEventEmitterCallback(EventEmitterCallback callback)
{
    // An empty function installs null, so later events are dropped rather than calling an empty
    // function.
    auto installed = callback ? std::make_shared<const EventEmitterCallback>(std::move(callback)) : nullptr;
    std::lock_guard lock(mutex_);
    callback_ = std::move(installed);
}

void GeneratedSpecBase::emitEvent(const std::string& eventName, const foundation::Value& body) const
{
    std::shared_ptr<const EventEmitterCallback> callback;
    {
        std::lock_guard lock(mutex_);
        callback = callback_;
    }
    if (callback)
        (*callback)(eventName, body);
}

} // namespace runtime
